#pragma once

// A test's own view of a private X session: one connection to the X server for reading what the
// windows are as the window manager reports them, and the session's helper programs.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>
#include <vector>

namespace vistrel::test {

inline QString describeRect(const QRect& r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// One connection of the test's own to the X server, for reading what the windows are.
class XSession
{
public:
    explicit XSession(const QString& display) : m_display(XOpenDisplay(display.toLatin1().constData()))
    {
        // The tray's and the program's windows come and go while the test looks at them: a window
        // gone between two requests reads as absent, where Xlib's own handler would end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XSession()
    {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return m_display != nullptr; }
    Window root() const { return XDefaultRootWindow(m_display); }

    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    std::vector<unsigned long> cardinals(Window window, const char* property, Atom type = AnyPropertyType) const
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(m_display, window, atom(property), 0, 1024, False, type, &actualType, &format, &count,
                               &after, &data) == Success &&
            data && format == 32) {
            // Xlib hands 32-bit items as longs, sign-extended.
            const auto* longs = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                values.push_back(static_cast<unsigned long>(longs[i]) & 0xFFFFFFFFul);
            }
        }
        if (data) {
            XFree(data);
        }
        return values;
    }

    // The instance part of WM_CLASS: the program's name.
    QString windowInstance(Window window) const
    {
        XClassHint hint{};
        if (!XGetClassHint(m_display, window, &hint)) {
            return {};
        }
        const QString name = QString::fromLatin1(hint.res_name);
        XFree(hint.res_name);
        XFree(hint.res_class);
        return name;
    }

    QString windowName(Window window) const
    {
        XTextProperty text{};
        if (!XGetWMName(m_display, window, &text) || !text.value) {
            return {};
        }
        const QString name = QString::fromLatin1(reinterpret_cast<const char*>(text.value));
        XFree(text.value);
        return name;
    }

    std::vector<Window> children(Window window) const
    {
        Window rootReturn = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        if (XQueryTree(m_display, window, &rootReturn, &parent, &list, &count) && list) {
            result.assign(list, list + count);
        }
        if (list) {
            XFree(list);
        }
        return result;
    }

    // Every window under `top` (itself included) of the program `instance`.
    std::vector<Window> windowsOf(Window top, const QString& instance) const
    {
        std::vector<Window> found;
        if (windowInstance(top) == instance) {
            found.push_back(top);
        }
        for (const Window child : children(top)) {
            const auto below = windowsOf(child, instance);
            found.insert(found.end(), below.begin(), below.end());
        }
        return found;
    }

    std::optional<XWindowAttributes> attributes(Window window) const
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes)) {
            return std::nullopt;
        }
        return attributes;
    }

    bool viewable(Window window) const
    {
        const auto a = attributes(window);
        return a && a->map_state == IsViewable;
    }

    // The window's place on the screen, border included.
    QRect screenRect(Window window) const
    {
        const auto a = attributes(window);
        if (!a) {
            return {};
        }
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, root(), 0, 0, &x, &y, &child);
        return QRect(x - a->border_width, y - a->border_width, a->width + 2 * a->border_width,
                     a->height + 2 * a->border_width);
    }

    // The ancestor of `window` that is a child of the root: the window manager's frame.
    Window topLevel(Window window) const
    {
        for (;;) {
            Window rootReturn = 0;
            Window parent = 0;
            Window* list = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(m_display, window, &rootReturn, &parent, &list, &count)) {
                return 0;
            }
            if (list) {
                XFree(list);
            }
            if (parent == rootReturn || parent == 0) {
                return window;
            }
            window = parent;
        }
    }

    Window selectionOwner(const char* selection) const { return XGetSelectionOwner(m_display, atom(selection)); }

    bool inClientList(Window window) const
    {
        for (const unsigned long client : cardinals(root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
            if (client == window) {
                return true;
            }
        }
        return false;
    }

    QRect workArea() const
    {
        const auto area = cardinals(root(), "_NET_WORKAREA", XA_CARDINAL);
        return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : QRect();
    }

private:
    Display* m_display;
};

inline QString findProgram(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// A helper program of the session, its output thrown away.
inline std::unique_ptr<QProcess> startHelper(const QProcessEnvironment& env, const QString& program,
                                             const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    process->waitForStarted(10000);
    return process;
}

inline void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.kill();
    process.waitForFinished(10000);
}

} // namespace vistrel::test
