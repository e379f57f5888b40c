#include "QtLibraryDialogs.h"

#include "common/WallpaperScan.h"

#include <QFileDialog>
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

QString QtLibraryDialogs::chooseFolder(QWidget* owner)
{
    return QFileDialog::getExistingDirectory(owner, QStringLiteral("Select directory to add and click on Ok."),
                                             QString(), QFileDialog::ShowDirsOnly);
}

} // namespace vistrel
