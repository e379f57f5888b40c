#pragma once

#include "library_manager/LibraryDialogs.h"

#include <QString>

#include <optional>

namespace vistrel::test {

// Answers the library manager's dialogs with the file or folder a test chose; empty text is a
// cancelled dialog. Counts how often each dialog was asked, and what the check box first showed.
class FakeLibraryDialogs : public LibraryDialogs
{
public:
    QString picture;
    QString folder;
    int pictureAsked = 0;
    int folderAsked = 0;
    // The check box "Keep following this folder": as the user leaves it, or set by the test.
    std::optional<bool> follow;
    bool offeredFollowing = false;

    QString choosePicture(QWidget*) override
    {
        ++pictureAsked;
        return picture;
    }
    FolderChoice chooseFolder(QWidget*, bool keepFollowing) override
    {
        ++folderAsked;
        offeredFollowing = keepFollowing;
        return {folder, folder.isEmpty() ? false : follow.value_or(keepFollowing)};
    }
};

} // namespace vistrel::test
