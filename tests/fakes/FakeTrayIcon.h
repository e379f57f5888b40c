#pragma once

#include "platform/TrayIcon.h"

#include <QString>

#include <functional>
#include <vector>

namespace vistrel::test {

// A notification area that records what it was asked to do; a test plays the user's clicks with
// activate() and takes the host away or brings one with setHost().
class FakeTrayIcon : public TrayIcon
{
public:
    struct Message
    {
        QString title;
        QString text;
        MessageIcon icon = MessageIcon::NoIcon;
        int timeoutMs = 0;
    };

    bool host = true;
    bool messages = true;
    // A StatusNotifierItem host: it shows the menu given with setMenu and sends `Activate`.
    bool menuHost = false;
    QMenu* menu = nullptr;
    bool shown = false;
    int adds = 0;
    QString tip;
    std::vector<Message> shownMessages;
    ActivationHandler handler;
    HostChangedHandler hostChanged;
    // Runs when a message is shown, so a test can see the window as it was at that moment.
    std::function<void()> onMessage;

    bool hostAvailable() const override { return host; }
    bool showsMessages() const override { return host && messages; }
    bool hostShowsMenu() const override { return menuHost; }
    void add(const QIcon&, const QString& tipText) override
    {
        ++adds;
        tip = tipText;
        shown = host;
    }
    void remove() override { shown = false; }
    void showMessage(const QString& title, const QString& text, MessageIcon icon, int timeoutMs) override
    {
        shownMessages.push_back({title, text, icon, timeoutMs});
        if (onMessage) {
            onMessage();
        }
    }
    void setActivationHandler(ActivationHandler h) override { handler = std::move(h); }
    void setHostChangedHandler(HostChangedHandler h) override { hostChanged = std::move(h); }
    void setMenu(QMenu* m) override { menu = m; }

    // The host goes away (false) or a new one comes (true): an icon shown goes with the host, and
    // the caller hears of the change.
    void setHost(bool on)
    {
        host = on;
        if (!on) {
            shown = false;
        }
        if (hostChanged) {
            hostChanged();
        }
    }

    void activate(Activation activation)
    {
        if (handler) {
            handler(activation);
        }
    }
};

} // namespace vistrel::test
