#include "QtLibraryDialogs.h"

#include "common/WallpaperScan.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QStringList>

namespace vistrel {

QString QtLibraryDialogs::pictureFilter()
{
    QStringList patterns;
    for (const std::string_view suffix : kWallpaperSuffixes) {
        patterns << QLatin1Char('*') + QString::fromLatin1(suffix.data(), qsizetype(suffix.size()));
    }
    return QStringLiteral("Image Files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QString QtLibraryDialogs::choosePicture(QWidget* owner)
{
    // getOpenFileName accepts only one file that exists; its filter matches without regard to case.
    return QFileDialog::getOpenFileName(owner, QStringLiteral("Add Image"), QString(), pictureFilter());
}

LibraryDialogs::FolderChoice QtLibraryDialogs::chooseFolder(QWidget* owner, bool keepFollowing)
{
    // The desktop's own folder dialog (a portal) takes no controls of ours: Qt's dialog carries
    // the check box below its fields.
    QFileDialog dialog(owner, QStringLiteral("Select directory to add and click on Ok."));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    auto* follow = new QCheckBox(QStringLiteral("Keep following this folder"), &dialog);
    follow->setObjectName(QStringLiteral("chkKeepFollowing"));
    follow->setChecked(keepFollowing);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        grid->addWidget(follow, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return {dialog.selectedFiles().constFirst(), follow->isChecked()};
}

} // namespace vistrel
