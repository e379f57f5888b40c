#include "ControlBus.h"

#include "ControlAdaptor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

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

void ControlBus::attach(WallpaperCore& core)
{
    m_core = &core;
    m_adaptor->follow(core);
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
