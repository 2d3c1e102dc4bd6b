// SPDX-License-Identifier: MIT
#include "ui/main/dockstrut.h"

#include <QGuiApplication>
#include <QList>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// EWMH: a window on every desktop has this desktop number; a request names its source.
constexpr std::uint32_t AllDesktops = 0xFFFFFFFF;
constexpr std::uint32_t FromAnApplication = 1;
constexpr std::uint32_t StateRemove = 0;
constexpr std::uint32_t StateAdd = 1;

template<typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template<typename Reply>
Owned<Reply> owned(Reply *reply)
{
    return Owned<Reply>(reply, &std::free);
}

xcb_connection_t *connection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const auto reply = owned(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The X window the desktop has for the widget now (made here when there is none yet): QWidget::winId()
// goes on naming the first native window after Qt has made another for new flags.
std::optional<xcb_window_t> nativeWindow(QWidget &window)
{
    window.winId();
    const QWindow *handle = window.windowHandle();
    if (!handle)
        return std::nullopt;
    return xcb_window_t(handle->winId());
}

QList<xcb_atom_t> atomsOf(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    const auto reply = owned(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 64), nullptr));
    QList<xcb_atom_t> atoms;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        atoms = QList<xcb_atom_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    return atoms;
}

std::uint32_t currentDesktop(xcb_connection_t *c, xcb_window_t root)
{
    const auto reply = owned(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4)
        return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    return 0;
}

// A request to the window manager about a window it manages, as EWMH has them sent to the root.
void askWindowManager(xcb_connection_t *c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                      const std::array<std::uint32_t, 5> &data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::memcpy(message.data.data32, data.data(), sizeof(message.data.data32));
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

} // namespace

bool desktopKeepsDockSpace()
{
    return connection() != nullptr;
}

void setDockStrut(QWidget &window, const std::optional<std::array<std::uint32_t, 12>> &strut)
{
    xcb_connection_t *c = connection();
    const std::optional<xcb_window_t> id = c ? nativeWindow(window) : std::nullopt;
    if (!id)
        return;
    const xcb_atom_t partial = atom(c, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t plain = atom(c, "_NET_WM_STRUT");
    if (!strut) {
        xcb_delete_property(c, *id, partial);
        xcb_delete_property(c, *id, plain);
    } else {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, partial, XCB_ATOM_CARDINAL, 32, 12, strut->data());
        // The older form, for window managers that read only it: the four sides alone.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, plain, XCB_ATOM_CARDINAL, 32, 4, strut->data());
    }
    xcb_flush(c);
}

std::optional<QPoint> clientPositionOnDesktop(QWidget &window)
{
    xcb_connection_t *c = connection();
    if (!c || !window.windowHandle())
        return std::nullopt;
    const auto id = xcb_window_t(window.windowHandle()->winId());
    const auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr));
    if (!tree)
        return std::nullopt;
    const auto at = owned(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, tree->root, 0, 0), nullptr));
    if (!at)
        return std::nullopt;
    return (QPointF(at->dst_x, at->dst_y) / window.devicePixelRatioF()).toPoint();
}

void setOnAllDesktops(QWidget &window, bool all)
{
    xcb_connection_t *c = connection();
    const std::optional<xcb_window_t> id = c ? nativeWindow(window) : std::nullopt;
    if (!id)
        return;
    const auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, *id), nullptr));
    const auto attributes =
        owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *id), nullptr));
    if (!tree || !attributes)
        return;
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
    // The window manager reads a window's properties as it maps it, and owns them from then on.
    // Qt keeps the states it does not set itself when it maps the window.
    if (attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
        QList<xcb_atom_t> states = atomsOf(c, *id, state);
        states.removeAll(sticky);
        if (all) {
            states.append(sticky);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                                &AllDesktops);
        } else {
            xcb_delete_property(c, *id, desktop);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, state, XCB_ATOM_ATOM, 32,
                            std::uint32_t(states.size()), states.constData());
    }
    // One it manages already is moved on request; one it does not yet know ignores the requests, and
    // is read from its properties when it comes.
    askWindowManager(c, tree->root, *id, desktop,
                     {all ? AllDesktops : currentDesktop(c, tree->root), FromAnApplication, 0, 0, 0});
    askWindowManager(c, tree->root, *id, state,
                     {all ? StateAdd : StateRemove, sticky, 0, FromAnApplication, 0});
    xcb_flush(c);
}
