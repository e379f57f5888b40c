/*
 * Turns text into a URL for the desktop to open: the listed schemes pass as URLs, and everything
 * else becomes an absolute file URL.
 */
#include "DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace vistrel {

QUrl urlForOpening(const QString& urlOrPath)
{
    // Blank text gives an invalid URL, so open() returns false without asking the desktop.
    if (urlOrPath.trimmed().isEmpty()) {
        return {};
    }
    if (!urlOrPath.startsWith(QLatin1Char('/'))) {
        const QUrl url(urlOrPath, QUrl::StrictMode);
        static const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                             QStringLiteral("mailto"), QStringLiteral("file")};
        if (url.isValid() && kSchemes.contains(url.scheme(), Qt::CaseInsensitive)) {
            return url;
        }
    }
    // A path may hold '#', '?' or '%', which a URL would read as fragment, query or escape.
    return QUrl::fromLocalFile(QFileInfo(urlOrPath).absoluteFilePath());
}

bool DesktopUrlOpener::open(const QString& urlOrPath)
{
    const QUrl url = urlForOpening(urlOrPath);
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace vistrel
