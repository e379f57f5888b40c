#pragma once

#include "common/MonitorPictures.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

class QScreen;

namespace vistrel {

// One monitor of the session as the desktop reports it.
struct SessionMonitor
{
    int number = 0;    // 1, 2, ... in the desktop's own order (QGuiApplication::screens())
    QString connector; // QScreen::name(): "DP-1", "HEADLESS-2", or the RandR monitor's name
    QString make;      // from the display's EDID (X11) or the Wayland output; often empty
    QString model;
    QString serial;
    QRect geometry;               // in the desktop's coordinates, as QScreen::geometry()
    qreal devicePixelRatio = 1.0; // device pixels per unit of `geometry`

    // Make, model and serial, those the system gives; empty when it gives none.
    QString identity() const;
    // The name the monitor keeps whatever connector it uses: its identity, else its connector.
    QString stableName() const { return identity().isEmpty() ? connector : identity(); }
    // The size in device pixels.
    QSize pixelSize() const;
    // "1: DELL U2720Q (DP-1) 2560×1440", or "2: HDMI-1 1920×1080" for a monitor without a name.
    QString displayName() const;
    // The monitor as the rule that gives each monitor its picture knows it.
    ConnectedMonitor connected() const;

    bool operator==(const SessionMonitor&) const = default;
};

// The monitors of the session, kept up to date: screens added and removed, moved, resized or put
// in another order. A change of the layout comes in several steps (a monitor plugged in is first
// added, then placed; a changed order moves several), which are coalesced: `layoutChanged` comes
// once, `settle` after the last step, and only when the monitors differ from those reported last.
// Needs a QGuiApplication.
class SessionMonitors : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultSettle{200};

    explicit SessionMonitors(QObject* parent = nullptr, std::chrono::milliseconds settle = kDefaultSettle);

    const QList<SessionMonitor>& monitors() const { return m_monitors; }
    std::vector<ConnectedMonitor> connectedMonitors() const;

    // The monitor a person or a command names: its connector, its identity (both without regard to
    // letter case) or its number.
    std::optional<SessionMonitor> find(const QString& name) const;

    // The monitors as the desktop reports them at this moment; none on Qt's platforms without a
    // display (offscreen, minimal).
    static QList<SessionMonitor> current();

signals:
    void layoutChanged();

private:
    void watch(QScreen* screen);
    void changing();
    void refresh();

    QList<SessionMonitor> m_monitors;
    QTimer m_settle;
};

} // namespace vistrel
