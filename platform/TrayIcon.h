#pragma once

#include <QIcon>
#include <QString>

#include <functional>

namespace vistrel {

// The program's icon in the session's notification area and the messages shown at it.
class TrayIcon
{
public:
    // What the user did on the icon. A single left click is `Click`.
    enum class Activation
    {
        Click,
        DoubleClick,
        Context,
        MiddleClick
    };
    enum class MessageIcon
    {
        NoIcon,
        Information,
        Warning,
        Critical
    };
    using ActivationHandler = std::function<void(Activation)>;

    virtual ~TrayIcon() = default;

    // Whether the session has a notification area now, and whether it shows messages.
    virtual bool hostAvailable() const = 0;
    virtual bool showsMessages() const = 0;

    // Puts the icon into the notification area, and back into it when the area was re-created
    // since the last call; otherwise changes nothing.
    virtual void add(const QIcon& icon, const QString& tip) = 0;
    virtual void remove() = 0;
    virtual void showMessage(const QString& title, const QString& text, MessageIcon icon, int timeoutMs) = 0;
    virtual void setActivationHandler(ActivationHandler handler) = 0;
};

} // namespace vistrel
