#include "QtLibraryDialogs.h"

#include <QFileDialog>

namespace vistrel {

QString QtLibraryDialogs::choosePicture(QWidget* owner)
{
    // getOpenFileName accepts only one file that exists; its filter matches without regard to case.
    return QFileDialog::getOpenFileName(owner, QStringLiteral("Add Image"), QString(),
                                        QStringLiteral("Image Files (*.jpg *.bmp *.gif)"));
}

QString QtLibraryDialogs::chooseFolder(QWidget* owner)
{
    return QFileDialog::getExistingDirectory(owner, QStringLiteral("Select directory to add and click on Ok."),
                                             QString(), QFileDialog::ShowDirsOnly);
}

} // namespace vistrel
