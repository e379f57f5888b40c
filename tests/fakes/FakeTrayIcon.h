#pragma once

#include "platform/TrayIcon.h"

#include <QString>

#include <functional>
#include <vector>

namespace vistrel::test {

// A notification area that records what it was asked to do; a test plays the user's clicks with
// activate() and takes the host away with `host`.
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
        if (onMessage)
            onMessage();
    }
    void setActivationHandler(ActivationHandler h) override { handler = std::move(h); }
    void setMenu(QMenu* m) override { menu = m; }

    void activate(Activation activation)
    {
        if (handler)
            handler(activation);
    }
};

} // namespace vistrel::test
