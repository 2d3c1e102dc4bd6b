// SPDX-License-Identifier: MIT
#include "app/xserver.h"

#include <xcb/xcb.h>

bool xServerAnswers()
{
    // Asked once: start-up may ask twice, before Qt opens its own connection.
    static const bool answers = [] {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        const bool connected = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        return connected;
    }();
    return answers;
}
