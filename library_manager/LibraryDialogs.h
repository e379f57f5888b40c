#pragma once

#include <QString>

class QWidget;

namespace vistrel {

// The two file-system dialogs of the library manager, behind an interface so that tests can
// hand the window a chosen file or folder.
class LibraryDialogs
{
public:
    virtual ~LibraryDialogs() = default;
    // The full path of one existing picture file, or empty text when the user cancelled.
    virtual QString choosePicture(QWidget* owner) = 0;
    // A folder, or empty text when the user cancelled, and whether the library is to keep
    // following it: the dialog's check box "Keep following this folder", first set to
    // `keepFollowing`.
    struct FolderChoice
    {
        QString folder;
        bool keepFollowing = false;
    };
    virtual FolderChoice chooseFolder(QWidget* owner, bool keepFollowing) = 0;
};

} // namespace vistrel
