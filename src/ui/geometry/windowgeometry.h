#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the program's windows stand, as plain functions of rectangles in global logical pixels: the
// window code reads its geometry and the screen's, asks here, and moves. "Outer" rectangles include
// the window manager's frame.
namespace WindowGeometry {

// The top-left corner that puts outer's middle on the screen's middle.
QPoint centreOn(const QRect &outer, const QRect &screen);

// The keep-on-screen watchdog: at most one correction, the first that applies of top, bottom,
// left and right; nothing when the window needs none.
std::optional<QPoint> keepOnScreen(const QRect &outer, const QRect &screen);

// After a window grows back to its full height: the top-left corner that lifts it so its bottom
// edge is on the screen again; nothing when it fits.
std::optional<QPoint> liftIntoScreen(const QRect &outer, const QRect &screen);

// A dialog's client rectangle of the given size, centred on anchor (the owner's client area, or the
// middle of the screen before the owner has a place) and moved so that, with its frame, it stays
// within area.
QRect centreClient(const QSize &client, const QRect &anchor, const QMargins &frame, const QRect &area);

// The frame a window manager put around client: how far outer reaches past it on each side.
QMargins frameMargins(const QRect &client, const QRect &outer);

} // namespace WindowGeometry
