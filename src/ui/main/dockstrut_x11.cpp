// SPDX-License-Identifier: MIT
#include "ui/main/dockstrut.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_connection_t *connection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

} // namespace

bool desktopKeepsDockSpace()
{
    return connection() != nullptr;
}

void setDockStrut(QWidget &window, const std::optional<std::array<std::uint32_t, 12>> &strut)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    // Through the window's handle (made here when there is none yet): QWidget::winId() goes on
    // naming the first native window after Qt has made another for new flags.
    window.winId();
    const QWindow *handle = window.windowHandle();
    if (!handle)
        return;
    const auto id = xcb_window_t(handle->winId());
    const xcb_atom_t partial = atom(c, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t plain = atom(c, "_NET_WM_STRUT");
    if (!strut) {
        xcb_delete_property(c, id, partial);
        xcb_delete_property(c, id, plain);
    } else {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, partial, XCB_ATOM_CARDINAL, 32, 12, strut->data());
        // The older form, for window managers that read only it: the four sides alone.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, plain, XCB_ATOM_CARDINAL, 32, 4, strut->data());
    }
    xcb_flush(c);
}
