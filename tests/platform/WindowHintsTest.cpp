// The hints a minimized hidden window leaves on the X server, and their clearing before the
// window is shown again, on a private Xvfb through Qt's own X11 connection.
#include "platform/WindowHints.h"
#include "tests/support/XvfbServer.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vistrel;

namespace {

constexpr std::uint32_t kStateHint = 1u << 1;
constexpr std::uint32_t kInputHint = 1u << 0;
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atomNamed(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Read through Qt's connection, so every request Qt and the code under test made came first.
std::vector<std::uint32_t> property(const QWindow& window, xcb_atom_t name, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, xcb_window_t(window.winId()), name, type, 0, 1024), nullptr);
    std::vector<std::uint32_t> items;
    if (reply && reply->type == type && reply->format == 32) {
        const auto* begin = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        items.assign(begin, begin + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

std::uint32_t initialState(const QWindow& window)
{
    const auto hints = property(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    return hints.size() > 2 && (hints[0] & kStateHint) ? hints[2] : 0;
}

void setStates(const QWindow& window, const std::vector<std::uint32_t>& states)
{
    xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), atomNamed("_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, std::uint32_t(states.size()), states.data());
}

// A top-level window created on the server, hidden, then minimized as the tray does it.
void minimizeHidden(QWindow& window)
{
    window.create();
    window.setWindowStates(Qt::WindowMinimized);
}

} // namespace

TEST(WindowHints, hiddenMinimizedWindowIsReadiedForTheNormalState)
{
    QWindow window;
    minimizeHidden(window);
    const xcb_atom_t hidden = atomNamed("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t above = atomNamed("_NET_WM_STATE_ABOVE");
    setStates(window, {above, hidden});
    // What a window manager would map it by: minimized.
    ASSERT_EQ(initialState(window), kIconicState);
    const std::uint32_t otherFlags = property(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS).at(0) & ~kStateHint;

    clearMinimizedHints(&window);

    EXPECT_EQ(initialState(window), kNormalState);
    // The rest of the hints and the other states stay as they were.
    EXPECT_EQ(property(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS).at(0) & ~kStateHint, otherFlags);
    EXPECT_TRUE(otherFlags & kInputHint);
    EXPECT_EQ(property(window, atomNamed("_NET_WM_STATE"), XCB_ATOM_ATOM), std::vector<std::uint32_t>{above});
}

TEST(WindowHints, windowOnTheScreenAndNoWindowAreLeftAlone)
{
    QWindow window;
    window.show();
    window.setWindowStates(Qt::WindowMinimized);
    const xcb_atom_t hidden = atomNamed("_NET_WM_STATE_HIDDEN");
    setStates(window, {hidden});
    ASSERT_EQ(initialState(window), kIconicState);

    clearMinimizedHints(&window);
    clearMinimizedHints(nullptr);

    EXPECT_EQ(initialState(window), kIconicState);
    EXPECT_EQ(property(window, atomNamed("_NET_WM_STATE"), XCB_ATOM_ATOM), std::vector<std::uint32_t>{hidden});
}

TEST(WindowHints, windowWithoutHiddenStateKeepsItsStates)
{
    QWindow window;
    minimizeHidden(window);
    const xcb_atom_t above = atomNamed("_NET_WM_STATE_ABOVE");
    setStates(window, {above});

    clearMinimizedHints(&window);

    EXPECT_EQ(initialState(window), kNormalState);
    EXPECT_EQ(property(window, atomNamed("_NET_WM_STATE"), XCB_ATOM_ATOM), std::vector<std::uint32_t>{above});
}

// One Xvfb for the whole run: the application's connection is made once.
int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    XvfbServer server;
    if (!useForQt(server)) {
        return 1;
    }
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
