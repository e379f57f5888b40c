#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class QMenu;

namespace vistrel {

// The program's icon in the session's notification area and the messages shown at it.
class TrayIcon
{
public:
    // What the user did on the icon. A single left click is `Click`. `Activate` is the host's own
    // activation of a StatusNotifierItem (one call, whatever the host's gesture for it).
    enum class Activation
    {
        Click,
        DoubleClick,
        Context,
        MiddleClick,
        Activate
    };
    enum class MessageIcon
    {
        NoIcon,
        Information,
        Warning,
        Critical
    };
    using ActivationHandler = std::function<void(Activation)>;
    using HostChangedHandler = std::function<void()>;

    virtual ~TrayIcon() = default;

    // Whether the session has a notification area now, and whether it shows messages.
    virtual bool hostAvailable() const = 0;
    virtual bool showsMessages() const = 0;
    // Whether the host shows the program's menu itself (`setMenu`) and opens the program on its own
    // activation, as StatusNotifierItem hosts do; XEmbed trays only pass on the clicks.
    virtual bool hostShowsMenu() const = 0;

    // Puts the icon into the notification area, and back into it when the area was re-created
    // since the last call; otherwise changes nothing.
    virtual void add(const QIcon& icon, const QString& tip) = 0;
    virtual void remove() = 0;
    virtual void showMessage(const QString& title, const QString& text, MessageIcon icon, int timeoutMs) = 0;
    virtual void setActivationHandler(ActivationHandler handler) = 0;
    // Runs when a notification area comes or goes (a host starts, ends or is replaced), once the
    // icon has followed it as far as it does by itself; hostAvailable() then tells which.
    virtual void setHostChangedHandler(HostChangedHandler handler) = 0;
    // The menu that a host showing menus itself presents for the icon; nothing elsewhere.
    virtual void setMenu(QMenu* menu) = 0;
};

} // namespace vistrel
