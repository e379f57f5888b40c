/*
 * Sets the wallpaper of desktops that keep it in GSettings by running the gsettings tool, one get
 * and one set per key. A Layout names each desktop's schema and keys; setWallpaper and
 * setMonitorWallpapers first prepare a bitmap where needed, tiles drawn into it or one picture of
 * the whole desktop joining each monitor's own, and both then hand the path and a picture-options
 * value to writeSettings. writeSettings reads every old value before writing any, writes in a
 * fixed order, and on a failed write sets back those already written. The desktop's size and
 * monitors come from injected functions, by default the application's screens.
 */
#include "GSettingsBackend.h"

#include "DesktopPicture.h"
#include "ExternalCommand.h"
#include "platform/PictureFile.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace vistrel {

namespace {

const QString kGsettings = QStringLiteral("gsettings");

// One key to write: value is the new GVariant text, and previous is what was read before any
// write, used to undo it.
struct Setting
{
    QString schema;
    QString key;
    QString value;
    QString previous; // as gsettings printed it, a GVariant text it takes back
};

// Maps the placement to a picture-options value as a quoted GVariant string; Stretch leaves the
// switch and ends at 'stretched'.
QString pictureOption(WallpaperPlacement placement)
{
    switch (placement) {
    case WallpaperPlacement::Tile:
        return QStringLiteral("'wallpaper'");
    case WallpaperPlacement::Center:
        return QStringLiteral("'centered'");
    case WallpaperPlacement::Span:
        // The bitmap has the shape of the rectangle around the monitors, which it covers.
        return QStringLiteral("'spanned'");
    case WallpaperPlacement::Stretch:
        break;
    }
    return QStringLiteral("'stretched'");
}

// Runs gsettings get; its trimmed output is already GVariant text (a string keeps its quotes), so
// it can be passed back to set unchanged. The error is filled only when a pointer is given.
std::optional<QString> currentValue(const QString& schema, const QString& key, QString* error = nullptr)
{
    const CommandResult result = runCommand(kGsettings, {QStringLiteral("get"), schema, key});
    if (!result.succeeded()) {
        if (error) {
            *error = result.error;
        }
        return std::nullopt;
    }
    return QString::fromUtf8(result.output).trimmed();
}

} // namespace

// Fields follow Layout's order: name, schema, picture keys, optional picture keys, plainPath,
// optionsKey, slideshow schema and key, drawsTiles.
GSettingsBackend::Layout GSettingsBackend::gnome()
{
    return {QStringLiteral("GNOME"),
            QStringLiteral("org.gnome.desktop.background"),
            {QStringLiteral("picture-uri")},
            // Without the dark key a session in dark mode would keep showing the old picture.
            {QStringLiteral("picture-uri-dark")},
            false,
            QStringLiteral("picture-options"),
            {},
            {},
            // GNOME 43 draws `wallpaper` as one tile stretched over the screen.
            true};
}

// Cinnamon's slideshow is switched off through slideshow-enabled where that key can be read.
GSettingsBackend::Layout GSettingsBackend::cinnamon()
{
    return {QStringLiteral("Cinnamon"),
            QStringLiteral("org.cinnamon.desktop.background"),
            {QStringLiteral("picture-uri")},
            {},
            false,
            QStringLiteral("picture-options"),
            QStringLiteral("org.cinnamon.desktop.background.slideshow"),
            QStringLiteral("slideshow-enabled"),
            false};
}

// MATE's picture-filename takes a plain file path, hence plainPath set to true.
GSettingsBackend::Layout GSettingsBackend::mate()
{
    return {QStringLiteral("MATE"),
            QStringLiteral("org.mate.background"),
            {QStringLiteral("picture-filename")},
            {},
            true,
            QStringLiteral("picture-options"),
            {},
            {},
            false};
}

// The two providers are only called when a wallpaper is set, so each apply sees the screens as
// they are then.
GSettingsBackend::GSettingsBackend(Layout layout, DesktopSize desktopSize, MonitorAreas monitorAreas)
    : m_layout(std::move(layout)), m_desktopSize(std::move(desktopSize)), m_monitorAreas(std::move(monitorAreas))
{}

// Converts each screen's geometry to device pixels, measured from the top-left of the union of all
// screens.
QList<GSettingsBackend::MonitorArea> GSettingsBackend::screenAreas()
{
    const QList<ScreenPlace> screens = sessionScreens();
    QRect desktop;
    for (const ScreenPlace& screen : screens) {
        desktop |= screen.geometry;
    }
    QList<MonitorArea> areas;
    for (const ScreenPlace& screen : screens) {
        const qreal ratio = screen.devicePixelRatio;
        const QRect place = screen.geometry.translated(-desktop.topLeft());
        areas.append(
            {screen.connector, QRectF(QPointF(place.topLeft()) * ratio, QSizeF(place.size()) * ratio).toRect()});
    }
    return areas;
}

// A fixed name in the bitmap's folder, so each apply overwrites the same file.
QString GSettingsBackend::layoutPath(const QString& bitmapPath)
{
    return QFileInfo(bitmapPath).absolutePath() + QStringLiteral("/Kvdesk-Monitors.BMP");
}

bool GSettingsBackend::setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                                            const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure)
{
    if (own.isEmpty()) {
        // Without own pictures the shared one is applied as usual; the null image makes drawTiles
        // read the bitmap from disk.
        return setWallpaper(bitmapPath, QImage(), placement, failure);
    }
    // Without a provider there are no monitors, which fails just below.
    const QList<MonitorArea> monitors = m_monitorAreas ? m_monitorAreas() : QList<MonitorArea>();
    QRect bounds;
    QList<QRect> areas;
    for (const MonitorArea& monitor : monitors) {
        bounds |= monitor.area;
        areas.append(monitor.area);
    }
    if (bounds.isEmpty()) {
        failure = QStringLiteral("the monitors' places are not known");
        return false;
    }
    const auto all = PictureFile::load(QFile::encodeName(bitmapPath).toStdString());
    if (!all) {
        failure = QStringLiteral("the bitmap %1 cannot be read").arg(bitmapPath);
        return false;
    }
    // One picture as large as the desktop, each monitor's part drawn at its place, which the
    // desktop shows one to one across the monitors.
    const QSize size(bounds.right() + 1, bounds.bottom() + 1);
    // The shared picture laid out across all monitors first, as what monitors without a picture of
    // their own show.
    QImage desktop = composeDesktopPicture(*all, size, areas, placement);
    QPainter painter(&desktop);
    for (const MonitorWallpaper& wallpaper : own) {
        // A monitor is found by connector name; the first match wins.
        const auto monitor = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorArea& area) {
            return area.connector == wallpaper.connector;
        });
        if (monitor == monitors.end()) {
            // An unknown connector is reported through `missing` and skipped rather than failing
            // the apply.
            missing.append(wallpaper.connector);
            continue;
        }
        const auto picture = PictureFile::load(QFile::encodeName(wallpaper.bitmapPath).toStdString());
        if (!picture) {
            // Nothing is written yet, so failing here leaves the settings and the layout file as
            // they were.
            failure = QStringLiteral("the bitmap %1 cannot be read").arg(wallpaper.bitmapPath);
            return false;
        }
        // Each own picture is composed alone at its monitor's size, the empty list counting that
        // size as one monitor, then drawn at the monitor's place over the shared background.
        painter.drawImage(monitor->area.topLeft(),
                          composeDesktopPicture(*picture, monitor->area.size(), {}, wallpaper.placement));
    }
    // Ended before saving so that all drawing is in `desktop`.
    painter.end();
    const QString layout = layoutPath(bitmapPath);
    if (!PictureFile::saveAsBitmap(desktop, layout)) {
        failure = QStringLiteral("cannot write the monitors' pictures into %1").arg(layout);
        return false;
    }
    return writeSettings(layout, QStringLiteral("'spanned'"), failure);
}

// The union of the screens' geometries scaled by the largest ratio among them; with no screen the
// result is empty.
QSize GSettingsBackend::screensSize()
{
    QRect desktop;
    qreal ratio = 1.0;
    for (const ScreenPlace& screen : sessionScreens()) {
        desktop |= screen.geometry;
        ratio = std::max(ratio, screen.devicePixelRatio);
    }
    return (QSizeF(desktop.size()) * ratio).toSize();
}

bool GSettingsBackend::drawTiles(const QString& bitmapPath, const QImage& picture, QSize desktop,
                                 QString& failure) const
{
    // Uses the pixels given; a null image means the bitmap is read back from its file.
    QImage tile = picture;
    if (tile.isNull()) {
        const auto read = PictureFile::load(QFile::encodeName(bitmapPath).toStdString());
        if (!read) {
            failure = QStringLiteral("cannot read the bitmap %1 to tile it").arg(bitmapPath);
            return false;
        }
        tile = *read;
    }
    // The tiled desktop overwrites the bitmap itself, tiled from the top-left corner over the
    // whole area as one monitor.
    if (!PictureFile::saveAsBitmap(composeDesktopPicture(tile, desktop, {}, WallpaperPlacement::Tile), bitmapPath)) {
        failure = QStringLiteral("cannot write the tiled desktop into %1").arg(bitmapPath);
        return false;
    }
    return true;
}

// Wraps the text in single quotes, puts a backslash before each backslash or quote and writes a
// newline as \n: it's becomes 'it\'s'.
QString GSettingsBackend::variantString(const QString& text)
{
    QString literal = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'')) {
            literal += QLatin1Char('\\');
        }
        if (c == QLatin1Char('\n')) {
            literal += QStringLiteral("\\n");
        } else {
            literal += c;
        }
    }
    return literal + QLatin1Char('\'');
}

bool GSettingsBackend::setWallpaper(const QString& bitmapPath, const QImage& pixels, WallpaperPlacement placement,
                                    QString& failure)
{
    QString option = pictureOption(placement);
    // The tiled screen in the bitmap, shown one to one across all monitors. Where the desktop's
    // size is not known (no screen, as in a tool without a window), the desktop tiles by itself.
    const QSize desktop = m_desktopSize ? m_desktopSize() : QSize();
    // Tiles are drawn only for a layout that needs it and when the desktop's size is known.
    const bool tilesDrawn = placement == WallpaperPlacement::Tile && m_layout.drawsTiles && !desktop.isEmpty();
    if (tilesDrawn) {
        // The bitmap now holds the whole tiled screen, so it is shown spanned, one to one.
        option = QStringLiteral("'spanned'");
        if (!drawTiles(bitmapPath, pixels, desktop, failure)) {
            return false;
        }
    }
    return writeSettings(bitmapPath, option, failure);
}

bool GSettingsBackend::writeSettings(const QString& bitmapPath, const QString& option, QString& failure) const
{
    const QString picture = m_layout.plainPath
                                ? bitmapPath
                                : QString::fromUtf8(QUrl::fromLocalFile(bitmapPath).toEncoded(QUrl::FullyEncoded));
    const QString pictureValue = variantString(picture);

    // Every value is read before the first write, so a failure part way can put them all back.
    std::vector<Setting> settings;
    // A key that must exist: when its old value cannot be read the whole apply fails before any
    // write, with gsettings's own error appended where there is one.
    const auto required = [&](const QString& schema, const QString& key, const QString& value) {
        QString error;
        const auto previous = currentValue(schema, key, &error);
        if (!previous) {
            failure =
                QStringLiteral("the setting %1 %2 is not available (is gsettings installed and the schema present?)")
                    .arg(schema, key);
            if (!error.isEmpty()) {
                failure += QStringLiteral(": ") + error;
            }
            return false;
        }
        settings.push_back({schema, key, value, *previous});
        return true;
    };
    // A key that cannot be read is left out: it is neither written nor put back.
    const auto optional = [&](const QString& schema, const QString& key, const QString& value) {
        if (const auto previous = currentValue(schema, key)) {
            settings.push_back({schema, key, value, *previous});
        }
    };

    // The order of the settings list is the order of writes: slideshow first, then the picture
    // keys, then the options key.
    if (!m_layout.slideshowSchema.isEmpty()) {
        optional(m_layout.slideshowSchema, m_layout.slideshowKey, QStringLiteral("false"));
    }
    for (const QString& key : m_layout.pictureKeys) {
        if (!required(m_layout.schema, key, pictureValue)) {
            return false;
        }
    }
    for (const QString& key : m_layout.optionalPictureKeys) {
        optional(m_layout.schema, key, pictureValue);
    }
    if (!required(m_layout.schema, m_layout.optionsKey, option)) {
        return false;
    }

    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Setting& s = settings[i];
        const CommandResult result = runCommand(kGsettings, {QStringLiteral("set"), s.schema, s.key, s.value});
        if (!result.succeeded()) {
            failure = result.error;
            // Only the keys written before the failed one are set back, and failures while undoing
            // are not reported.
            for (std::size_t j = 0; j < i; ++j) {
                runCommand(kGsettings,
                           {QStringLiteral("set"), settings[j].schema, settings[j].key, settings[j].previous});
            }
            return false;
        }
    }
    return true;
}

} // namespace vistrel
