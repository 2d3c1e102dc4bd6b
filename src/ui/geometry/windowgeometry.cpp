#include "ui/geometry/windowgeometry.h"

#include <algorithm>

namespace WindowGeometry {

namespace {

// Both in the exclusive sense the rules compare against: the first row and column past the edge.
int bottomOf(const QRect &r)
{
    return r.top() + r.height();
}

int rightOf(const QRect &r)
{
    return r.left() + r.width();
}

} // namespace

QPoint centreOn(const QRect &outer, const QRect &screen)
{
    QRect placed = outer;
    placed.moveCenter(screen.center());
    return placed.topLeft();
}

std::optional<QPoint> keepOnScreen(const QRect &outer, const QRect &screen)
{
    if (outer.top() < screen.top())
        return QPoint(outer.left(), screen.top());
    if (bottomOf(outer) > bottomOf(screen))
        return QPoint(outer.left(), bottomOf(screen) - outer.height());
    if (outer.left() < screen.left())
        return QPoint(screen.left(), outer.top());
    if (rightOf(outer) > rightOf(screen))
        return QPoint(rightOf(screen) - outer.width(), outer.top());
    return std::nullopt;
}

std::optional<QPoint> liftIntoScreen(const QRect &outer, const QRect &screen)
{
    if (bottomOf(outer) > bottomOf(screen))
        return QPoint(outer.left(), bottomOf(screen) - outer.height());
    return std::nullopt;
}

QRect centreClient(const QSize &client, const QRect &anchor, const QMargins &frame, const QRect &area)
{
    QRect placed(QPoint(), client);
    placed.moveCenter(anchor.center());
    // Kept within the area, title bar included.
    const QRect outer = placed.marginsAdded(frame);
    placed.translate(std::max(0, area.left() - outer.left()) - std::max(0, outer.right() - area.right()),
                     std::max(0, area.top() - outer.top()) - std::max(0, outer.bottom() - area.bottom()));
    return placed;
}

QMargins frameMargins(const QRect &client, const QRect &outer)
{
    return QMargins(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                    outer.bottom() - client.bottom());
}

} // namespace WindowGeometry
