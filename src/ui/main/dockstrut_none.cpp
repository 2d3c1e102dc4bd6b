// SPDX-License-Identifier: MIT
#include "ui/main/dockstrut.h"

// Requests are accepted and dropped, and queries give fixed answers without touching the window.
void setDockStrut(QWidget &, const std::optional<std::array<std::uint32_t, 12>> &) {}

void setOnAllDesktops(QWidget &, bool) {}

std::optional<QPoint> clientPositionOnDesktop(QWidget &)
{
    return std::nullopt;
}

bool desktopKeepsDockSpace()
{
    // Matches setDockStrut above, which discards the strut.
    return false;
}
