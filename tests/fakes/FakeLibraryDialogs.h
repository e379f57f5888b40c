#pragma once

#include "library_manager/LibraryDialogs.h"

#include <QString>

namespace vistrel::test {

// Answers the library manager's dialogs with the file or folder a test chose; empty text is a
// cancelled dialog. Counts how often each dialog was asked.
class FakeLibraryDialogs : public LibraryDialogs
{
public:
    QString picture;
    QString folder;
    int pictureAsked = 0;
    int folderAsked = 0;

    QString choosePicture(QWidget*) override
    {
        ++pictureAsked;
        return picture;
    }
    QString chooseFolder(QWidget*) override
    {
        ++folderAsked;
        return folder;
    }
};

} // namespace vistrel::test
