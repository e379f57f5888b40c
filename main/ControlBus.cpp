#include "ControlBus.h"

#include "ControlAdaptor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEvent>
#include <QWidget>

namespace vistrel {

namespace {

// The second start ends right after its call: a running program that takes longer than this is
// stuck in a way that no answer would change.
constexpr int kRequestTimeoutMs = 5000;

} // namespace

ControlBus::ControlBus(Actions actions, QObject* parent) : QObject(parent), m_actions(std::move(actions))
{
    m_adaptor = new ControlAdaptor(this);
}

void ControlBus::attach(WallpaperSession& session, QWidget* window)
{
    m_session = &session;
    m_window = window;
    if (window) {
        window->installEventFilter(this);
    }
    m_adaptor->follow(session);
}

bool ControlBus::windowVisible() const
{
    return m_window && m_window->isVisible() && !m_window->isMinimized();
}

bool ControlBus::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        m_adaptor->stateMayHaveChanged();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

ControlBus::~ControlBus()
{
    if (!m_published) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
}

bool ControlBus::publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_published || !bus.isConnected()) {
        return m_published;
    }
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportAdaptors)) {
        return false;
    }
    // The name is not queued for: the instance lock already keeps a second program from running,
    // and a name held by something else is left to it.
    const auto reply = bus.interface()->registerService(kService, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_nameTaken = reply.isValid();
        bus.unregisterObject(kPath);
        return false;
    }
    m_published = true;
    return true;
}

bool ControlBus::requestShow()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Show"));
    return bus.call(call, QDBus::Block, kRequestTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace vistrel
