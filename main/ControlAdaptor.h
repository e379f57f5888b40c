#pragma once

#include <QDBusAbstractAdaptor>

namespace vistrel {

class ControlBus;

// The program's interface on the session bus, `org.example.vistrel1`: each method is one of the
// session's actions, run as the window's own controls run it.
class ControlAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.example.vistrel1")

public:
    explicit ControlAdaptor(ControlBus* bus);

public slots:
    // Brings the main window back in its normal state and to the front.
    void Show();

private:
    ControlBus* m_bus;
};

} // namespace vistrel
