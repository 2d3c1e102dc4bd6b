// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QRect>

class QScreen;

// The monitors as the program's windows see them, in global logical pixels.
namespace Screens {

// Every monitor, the primary first: of two holding equal parts of a window, it wins.
QList<QScreen *> inOrder();
// Their whole areas, in that order: a window may cover a panel.
QList<QRect> geometries();
// The work area (without panels) of the monitor outer is on, or the primary's when it is on none.
QRect workAreaOf(const QRect &outer);
// The monitor outer is on, as workAreaOf finds it.
QScreen *screenOf(const QRect &outer);

// Whether the platform lets a window learn and choose where it stands, and stand above the others:
// X11 (also through XWayland) and the others do; Wayland's own platform does not.
bool windowsCanBePlaced();

// A monitor by its number in inOrder() (1 is the primary) or by its name ("HDMI-1"); nothing, with
// the monitors there are in problem, when there is no such monitor.
QScreen *find(const QString &numberOrName, QString *problem);

} // namespace Screens
