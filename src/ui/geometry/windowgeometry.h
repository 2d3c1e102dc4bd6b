// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

// Where the program's windows stand, as plain functions of rectangles in global logical pixels: the
// window code reads its geometry and the screen's, asks here, and moves. "Outer" rectangles include
// the window manager's frame.
namespace WindowGeometry {

// The top-left corner that puts outer's middle on the screen's middle.
QPoint centreOn(const QRect &outer, const QRect &screen);

// The keep-on-screen watchdog: at most one correction, the first that applies of top, bottom,
// left and right; nothing when the window needs none. A window taller or wider than the screen
// keeps its top or left edge on it and is then left where it is.
std::optional<QPoint> keepOnScreen(const QRect &outer, const QRect &screen);

// Which of the screens the window is on, as an index into them: the one holding the largest part
// of it, the first of equals (Qt lists the primary first); on none of them (its monitor was
// unplugged), the nearest. Nothing when there are no screens.
std::optional<qsizetype> screenFor(const QRect &outer, const QList<QRect> &screens);

// The watchdog over every monitor: nothing while all of the window is on screens, even across the
// seam between two; otherwise keepOnScreen against the screen it is on.
std::optional<QPoint> keepOnScreens(const QRect &outer, const QList<QRect> &screens);

// After a window grows back to its full height: the top-left corner that lifts it so its bottom
// edge is in area again (or, taller than area, its top on area's top); nothing when it fits.
std::optional<QPoint> liftIntoScreen(const QRect &outer, const QRect &area);

// A dialog's client rectangle of the given size, centred on anchor (the owner's client area, or the
// middle of the screen before the owner has a place) and moved so that, with its frame, it stays
// within area.
QRect centreClient(const QSize &client, const QRect &anchor, const QMargins &frame, const QRect &area);

// The frame a window manager put around client: how far outer reaches past it on each side.
QMargins frameMargins(const QRect &client, const QRect &outer);

// Where in a monitor's area a window may be put.
enum class Place { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight };
// "top-left", "top", ..., "centre" (or "center"), ..., "bottom-right".
std::optional<Place> placeFromName(QStringView name);
QString placeName(Place place);
// The names, for a message: "top-left, top, ...".
QString placeNames();

// The top-left corner that puts a window of the outer size at place in area (a monitor's work area),
// against its edges or in its middle; a window larger than area keeps its top-left on it.
QPoint placeIn(const QSize &outer, const QRect &area, Place place);

// Where a window that would stand at wanted goes when other windows stand there already: each step
// one window's height further down, from the top of area again once it would leave it; wanted
// itself when it overlaps none, or when no step is free.
QPoint besideOthers(const QRect &wanted, const QList<QRect> &others, const QRect &area);

enum class Edge { Top, Bottom };
std::optional<Edge> edgeFromName(QStringView name);
QString edgeName(Edge edge);

// A strip docked at edge of a monitor: its top-left, against that edge of the whole screen, and
// along it at the left, in the middle or at the right (along is Left, Centre or Right).
QPoint dockedAt(const QSize &outer, const QRect &screen, Edge edge, Place along);

// The space a docked strip keeps for itself, as X11 window managers read it (_NET_WM_STRUT_PARTIAL:
// left, right, top, bottom, then the start and end of each), in the root window's pixels: from
// the root's top or bottom edge to the strip's far side, over the strip's own columns only.
std::array<std::uint32_t, 12> strutFor(const QRect &strip, const QSize &root, Edge edge);

} // namespace WindowGeometry
