#pragma once

#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace vistrel::cli {

// The running main program as the command line reaches it: calls on its bus interface
// (org.example.vistrel1 at /org/example/vistrel of org.example.vistrel), each ended with one
// outcome that says whether the program runs at all and, when a call failed, why in words.
class ControlClient
{
public:
    enum class Status
    {
        Done,
        NotRunning, // no program holds the name, or there is no session bus
        Failed,     // the program refused or did not answer; `message` says why
    };
    struct Outcome
    {
        Status status = Status::Failed;
        QString message;
        QVariantList arguments; // the reply's arguments
    };

    ControlClient();

    Outcome call(const QString& method, const QVariantList& arguments = {}) const;
    // One property of the interface, or all of them.
    Outcome property(const QString& name) const;
    Outcome properties() const;

    // Tells `text` in a desktop notification, where the session has a notification service.
    void notify(const QString& summary, const QString& text) const;

    // A D-Bus error in words: the program's own message for its errors, a plain one otherwise.
    static Outcome outcomeOfError(const QString& name, const QString& message, const QString& method);

private:
    Outcome send(const QDBusMessage& message, const QString& method) const;

    bool m_connected = false;
};

} // namespace vistrel::cli
