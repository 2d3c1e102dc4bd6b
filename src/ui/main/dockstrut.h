// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>

#include <array>
#include <cstdint>
#include <optional>

class QWidget;

// Asks the desktop to keep the space of a strip docked at a screen's edge free of other windows,
// so that maximised windows stop short of it (on X11, _NET_WM_STRUT_PARTIAL and _NET_WM_STRUT);
// nothing where the desktop has no such request. The strut is in the root window's pixels, as
// WindowGeometry::strutFor gives it; nothing lets the space go again.
void setDockStrut(QWidget &window, const std::optional<std::array<std::uint32_t, 12>> &strut);

// Shows the window on every virtual desktop, as a dock is, or again on the one shown now only (on
// X11, _NET_WM_DESKTOP and the sticky state); nothing where the desktop has no virtual desktops.
void setOnAllDesktops(QWidget &window, bool all);

// Where the window's client area stands as the desktop has it, in logical pixels: on X11 the X
// server's word, which a window manager may have kept from what Qt asked; nothing elsewhere.
std::optional<QPoint> clientPositionOnDesktop(QWidget &window);

// Whether the desktop takes that request.
bool desktopKeepsDockSpace();
