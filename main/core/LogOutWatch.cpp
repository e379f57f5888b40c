#include "LogOutWatch.h"

#include "platform/ProgramEnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

namespace vistrel {

LogOutWatch::LogOutWatch(QObject* parent) : QObject(parent)
{
    // Only a GUI application hears from the session manager; the core's tests run without one.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            if (m_state == State::Running) {
                m_state = State::Announced;
            }
        });
    }
    QCoreApplication::instance()->installEventFilter(this);
}

bool LogOutWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Quit:
        // The session manager's last word at a log-out is a quit sent to the application.
        if (watched == QCoreApplication::instance()) {
            m_state = State::Ending;
            announceProgramEnd();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        if (m_state == State::Announced && event->spontaneous()) {
            m_state = State::Running;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vistrel
