#include "WindowHints.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace vistrel {

namespace {

// The WM_HINTS property: flags, input, initial_state, ... (ICCCM 4.1.2.4).
constexpr std::uint32_t kStateHint = 1u << 1;
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;
constexpr std::uint32_t kFlagsField = 0;
constexpr std::uint32_t kInitialStateField = 2;

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit items of a property of the given type (WM_HINTS, a list of atoms); empty when it is missing or of another
// form.
std::vector<std::uint32_t> property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type)
{
    const ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->type != type || reply->format != 32) {
        return {};
    }
    const auto* begin = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {begin, begin + xcb_get_property_value_length(reply.get()) / 4};
}

void replace(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             const std::vector<std::uint32_t>& items)
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 32, std::uint32_t(items.size()),
                        items.data());
}

} // namespace

void clearMinimizedHints(QWindow* window)
{
    if (!window || window->isVisible() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    // The same connection as Qt's: the server sees these changes before the window is mapped.
    const auto id = xcb_window_t(window->winId());

    std::vector<std::uint32_t> hints = property32(connection, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    if (hints.size() > kInitialStateField && (hints[kFlagsField] & kStateHint) &&
        hints[kInitialStateField] == kIconicState) {
        hints[kInitialStateField] = kNormalState;
        replace(connection, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hints);
    }

    // A window manager also reads the hidden state that a client may set on a withdrawn window.
    const xcb_atom_t netWmState = atomNamed(connection, "_NET_WM_STATE");
    const xcb_atom_t hidden = atomNamed(connection, "_NET_WM_STATE_HIDDEN");
    std::vector<std::uint32_t> states = property32(connection, id, netWmState, XCB_ATOM_ATOM);
    const auto kept = std::remove(states.begin(), states.end(), hidden);
    if (hidden != XCB_ATOM_NONE && kept != states.end()) {
        states.erase(kept, states.end());
        replace(connection, id, netWmState, XCB_ATOM_ATOM, states);
    }
    xcb_flush(connection);
}

} // namespace vistrel
