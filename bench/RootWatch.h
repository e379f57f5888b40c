#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include <poll.h>

#include <X11/Xlib.h>

// Watches the root window of the X display for a new wallpaper: the moment the _XROOTPMAP_ID
// property changes, which every wallpaper setter does once its pixmap is the root's background.
// The watching runs on a thread of its own, so the time is taken when the server tells it,
// whatever the timed program's thread is doing.
class RootWatch
{
public:
    using Clock = std::chrono::steady_clock;

    explicit RootWatch(const char* displayName = nullptr) : m_display(XOpenDisplay(displayName))
    {
        if (!m_display) {
            return;
        }
        m_property = XInternAtom(m_display, "_XROOTPMAP_ID", False);
        XSelectInput(m_display, XDefaultRootWindow(m_display), PropertyChangeMask);
        XSync(m_display, False);
        m_thread = std::thread([this] { watch(); });
    }
    ~RootWatch()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    RootWatch(const RootWatch&) = delete;
    RootWatch& operator=(const RootWatch&) = delete;

    bool ok() const { return m_display != nullptr; }

    // Forgets what was seen; the next change counts.
    void arm() { m_seen = false; }
    // Waits until a change was seen since arm(), or until `deadline`; the time it was seen.
    bool waitChange(Clock::time_point deadline, Clock::time_point& when) const
    {
        while (!m_seen) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        when = Clock::time_point(Clock::duration(m_when.load()));
        return true;
    }

private:
    void watch()
    {
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        while (!m_stop) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == PropertyNotify && event.xproperty.atom == m_property && !m_seen) {
                    m_when = Clock::now().time_since_epoch().count();
                    m_seen = true;
                }
            }
            poll(&fd, 1, 20);
        }
    }

    Display* m_display;
    Atom m_property = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_seen{false};
    std::atomic<Clock::rep> m_when{0};
    std::thread m_thread;
};
