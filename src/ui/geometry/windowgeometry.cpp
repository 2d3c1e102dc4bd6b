// SPDX-License-Identifier: MIT
#include "ui/geometry/windowgeometry.h"

#include <algorithm>
#include <limits>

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

qint64 overlap(const QRect &a, const QRect &b)
{
    const qint64 w = std::min(rightOf(a), rightOf(b)) - std::max(a.left(), b.left());
    const qint64 h = std::min(bottomOf(a), bottomOf(b)) - std::max(a.top(), b.top());
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared, between the nearest points of the two; 0 when they touch or overlap.
qint64 gap(const QRect &a, const QRect &b)
{
    const qint64 dx = std::max({0, b.left() - rightOf(a), a.left() - rightOf(b)});
    const qint64 dy = std::max({0, b.top() - bottomOf(a), a.top() - bottomOf(b)});
    return dx * dx + dy * dy;
}

// Whether every pixel of outer is on one screen or another. The screens' edges cut outer into
// cells, each either wholly on a screen or wholly off all of them; screens may overlap (clones).
bool coveredBy(const QRect &outer, const QList<QRect> &screens)
{
    if (outer.isEmpty())
        return false;
    QList<int> xs{outer.left(), rightOf(outer)};
    QList<int> ys{outer.top(), bottomOf(outer)};
    for (const QRect &s : screens) {
        for (const int x : {s.left(), rightOf(s)})
            if (x > outer.left() && x < rightOf(outer))
                xs.append(x);
        for (const int y : {s.top(), bottomOf(s)})
            if (y > outer.top() && y < bottomOf(outer))
                ys.append(y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (qsizetype i = 0; i + 1 < xs.size(); ++i) {
        for (qsizetype j = 0; j + 1 < ys.size(); ++j) {
            if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1])
                continue;
            const QRect cell(QPoint(xs[i], ys[j]), QSize(xs[i + 1] - xs[i], ys[j + 1] - ys[j]));
            if (std::none_of(screens.begin(), screens.end(),
                             [&](const QRect &s) { return s.contains(cell); }))
                return false;
        }
    }
    return true;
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
    // The lowest and rightmost places that keep the bottom and right edges on the screen, but never
    // past its top and left: otherwise a window that cannot fit would bounce between the two edges.
    const int lowest = std::max(screen.top(), bottomOf(screen) - outer.height());
    const int rightmost = std::max(screen.left(), rightOf(screen) - outer.width());
    if (outer.top() < screen.top())
        return QPoint(outer.left(), screen.top());
    if (outer.top() > lowest)
        return QPoint(outer.left(), lowest);
    if (outer.left() < screen.left())
        return QPoint(screen.left(), outer.top());
    if (outer.left() > rightmost)
        return QPoint(rightmost, outer.top());
    return std::nullopt;
}

std::optional<qsizetype> screenFor(const QRect &outer, const QList<QRect> &screens)
{
    std::optional<qsizetype> best;
    qint64 most = 0;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (const qint64 area = overlap(outer, screens[i]); area > most) {
            most = area;
            best = i;
        }
    }
    if (best)
        return best;
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (const qint64 distance = gap(outer, screens[i]); distance < nearest) {
            nearest = distance;
            best = i;
        }
    }
    return best;
}

std::optional<QPoint> keepOnScreens(const QRect &outer, const QList<QRect> &screens)
{
    // A window the user dragged across the seam between two monitors is all in view: leave it.
    if (coveredBy(outer, screens))
        return std::nullopt;
    if (const std::optional<qsizetype> home = screenFor(outer, screens))
        return keepOnScreen(outer, screens[*home]);
    return std::nullopt;
}

std::optional<QPoint> liftIntoScreen(const QRect &outer, const QRect &area)
{
    // Only ever up: past the top or the sides is the watchdog's business.
    const int lowest = std::max(area.top(), bottomOf(area) - outer.height());
    if (outer.top() > lowest)
        return QPoint(outer.left(), lowest);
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

namespace {

struct PlaceInfo
{
    Place place;
    const char16_t *name;
    int column; // 0 left, 1 middle, 2 right
    int row;    // 0 top, 1 middle, 2 bottom
};

constexpr PlaceInfo Places[] = {
    {Place::TopLeft, u"top-left", 0, 0},
    {Place::Top, u"top", 1, 0},
    {Place::TopRight, u"top-right", 2, 0},
    {Place::Left, u"left", 0, 1},
    {Place::Centre, u"centre", 1, 1},
    {Place::Right, u"right", 2, 1},
    {Place::BottomLeft, u"bottom-left", 0, 2},
    {Place::Bottom, u"bottom", 1, 2},
    {Place::BottomRight, u"bottom-right", 2, 2},
};

const PlaceInfo &infoOf(Place place)
{
    return *std::find_if(std::begin(Places), std::end(Places),
                         [place](const PlaceInfo &info) { return info.place == place; });
}

// From the low edge (0), the middle (1) or the high edge (2) of a span, kept within it.
int along(int start, int span, int size, int where)
{
    const int room = std::max(0, span - size);
    return start + (where == 0 ? 0 : where == 1 ? room / 2 : room);
}

} // namespace

std::optional<Place> placeFromName(QStringView name)
{
    if (name == u"center")
        return Place::Centre;
    for (const PlaceInfo &info : Places) {
        if (name == QStringView(info.name))
            return info.place;
    }
    return std::nullopt;
}

QString placeName(Place place)
{
    return QString::fromUtf16(infoOf(place).name);
}

QString placeNames()
{
    QStringList names;
    for (const PlaceInfo &info : Places)
        names.append(QString::fromUtf16(info.name));
    return names.join(QStringLiteral(", "));
}

QPoint placeIn(const QSize &outer, const QRect &area, Place place)
{
    const PlaceInfo &info = infoOf(place);
    return {along(area.left(), area.width(), outer.width(), info.column),
            along(area.top(), area.height(), outer.height(), info.row)};
}

QPoint besideOthers(const QRect &wanted, const QList<QRect> &others, const QRect &area)
{
    const auto taken = [&](const QRect &r) {
        return std::any_of(others.begin(), others.end(), [&](const QRect &o) { return overlap(r, o) > 0; });
    };
    if (!taken(wanted) || wanted.height() <= 0)
        return wanted.topLeft();
    QRect next = wanted;
    // As many steps as fit in the area, and once round.
    const int steps = std::max(1, area.height() / wanted.height()) + 1;
    for (int i = 0; i < steps; ++i) {
        next.translate(0, wanted.height());
        if (bottomOf(next) > bottomOf(area))
            next.moveTop(area.top());
        if (!taken(next))
            return next.topLeft();
    }
    return wanted.topLeft();
}

std::optional<Edge> edgeFromName(QStringView name)
{
    if (name == u"top")
        return Edge::Top;
    if (name == u"bottom")
        return Edge::Bottom;
    return std::nullopt;
}

QString edgeName(Edge edge)
{
    return edge == Edge::Top ? QStringLiteral("top") : QStringLiteral("bottom");
}

QPoint dockedAt(const QSize &outer, const QRect &screen, Edge edge, Place along_)
{
    const int column = infoOf(along_).column;
    return {along(screen.left(), screen.width(), outer.width(), column),
            edge == Edge::Top ? screen.top() : bottomOf(screen) - outer.height()};
}

std::array<std::uint32_t, 12> strutFor(const QRect &strip, const QSize &root, Edge edge)
{
    std::array<std::uint32_t, 12> strut{};
    const auto unsignedOf = [](int v) { return std::uint32_t(std::max(0, v)); };
    if (edge == Edge::Top) {
        strut[2] = unsignedOf(bottomOf(strip));
        strut[8] = unsignedOf(strip.left());
        strut[9] = unsignedOf(rightOf(strip) - 1);
    } else {
        strut[3] = unsignedOf(root.height() - strip.top());
        strut[10] = unsignedOf(strip.left());
        strut[11] = unsignedOf(rightOf(strip) - 1);
    }
    return strut;
}

} // namespace WindowGeometry
