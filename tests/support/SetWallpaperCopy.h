#pragma once

// The command's offline apply, SetWallpaper, for tests that run it as a process.

#include <QFile>
#include <QString>

namespace vistrel::test {

// SetWallpaper copied alone into `folder`, which so becomes its portable application folder: the
// settings and the history it records land in `folder`. Empty when the copy failed.
inline QString setWallpaperIn(const QString& folder)
{
    const QString target = folder + QStringLiteral("/SetWallpaper");
    QFile::remove(target);
    return QFile::copy(QStringLiteral(VISTREL_SET_WALLPAPER), target) ? target : QString();
}

} // namespace vistrel::test
