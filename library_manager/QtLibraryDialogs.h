#pragma once

#include "LibraryDialogs.h"

namespace vistrel {

// The dialogs that the user sees: Qt's file dialogs, native where the desktop offers them.
class QtLibraryDialogs : public LibraryDialogs
{
public:
    QString choosePicture(QWidget* owner) override;
    FolderChoice chooseFolder(QWidget* owner, bool keepFollowing) override;

    // "Image Files (*.jpg *.bmp ...)": the names that Add Dir's scan takes.
    static QString pictureFilter();
};

} // namespace vistrel
