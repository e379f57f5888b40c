#pragma once

#include "common/ControlInterface.h"
#include "platform/StringConversion.h"

#include <QObject>
#include <QString>

#include <functional>

namespace vistrel {

class WallpaperCore;

// The running main program on the session bus: it owns the name `org.example.vistrel` and
// publishes the object `/org/example/vistrel`, whose interface (ControlAdaptor) other programs,
// and a second start of this one, call. The actions are the core's; this is only their face.
class ControlBus : public QObject
{
    Q_OBJECT

public:
    static inline const QString kService = fromStd(controlinterface::kService);
    static inline const QString kPath = fromStd(controlinterface::kPath);
    static inline const QString kInterface = fromStd(controlinterface::kInterface);

    // What the methods do.
    struct Actions
    {
        std::function<void()> show;
    };

    explicit ControlBus(Actions actions, QObject* parent = nullptr);
    ~ControlBus() override;

    // Publishes the object and takes the name. False, and nothing said, without a session bus
    // or when another process holds the name: the program runs on without being reachable.
    bool publish();
    // After a publish() that failed: whether another program of the session holds the name.
    bool nameTaken() const { return m_nameTaken; }
    const Actions& actions() const { return m_actions; }

    // Serves the core's actions and tells its state. Without the core only Show is served.
    void attach(WallpaperCore& core);
    WallpaperCore* core() const { return m_core; }

    // From another process: asks the running main program to show its window. False when none
    // answered within a few seconds (no bus, no program holding the name).
    static bool requestShow();

private:
    Actions m_actions;
    bool m_published = false;
    bool m_nameTaken = false;
    WallpaperCore* m_core = nullptr;
    class ControlAdaptor* m_adaptor = nullptr;
};

} // namespace vistrel
