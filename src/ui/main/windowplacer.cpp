// SPDX-License-Identifier: MIT
#include "ui/main/windowplacer.h"

#include "ui/geometry/screens.h"
#include "ui/main/dockstrut.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

// A strip of its own at the screen's edge: no title bar, above the other windows. (Qt drops the
// frameless hint from flags that ask for a title.)
constexpr Qt::WindowFlags DockedFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

} // namespace

WindowPlacer::WindowPlacer(QWidget &window, Qt::WindowFlags flags)
    : QObject(&window)
    , m_window(window)
    , m_flags(flags)
{}

void WindowPlacer::setPlacement(const Placement &placement)
{
    if (isDocked() && placement.kind != Placement::Kind::Docked)
        endDocking();
    m_placement = placement;
    apply();
}

QScreen *WindowPlacer::screen() const
{
    return m_placement.screen ? m_placement.screen.data() : QGuiApplication::primaryScreen();
}

void WindowPlacer::apply()
{
    if (isDocked()) {
        dockNow();
        return;
    }
    // A row that fills its monitor takes the width of the monitor it is placed on.
    Q_EMIT fitting();
    const QRect outer = outerGeometry();
    QScreen *monitor = screen();
    switch (m_placement.kind) {
    case Placement::Kind::Centred: {
        // Where the window first appears: the whole primary screen, as the first-run chooser does;
        // beside another banner's window that stands there already.
        const QPoint centred = WindowGeometry::centreOn(outer, monitor->geometry());
        moveOuterTo(WindowGeometry::besideOthers(QRect(centred, outer.size()), m_others,
                                                 monitor->availableGeometry()));
        break;
    }
    case Placement::Kind::Position:
        moveOuterTo(m_placement.position);
        break;
    case Placement::Kind::At:
        moveOuterTo(WindowGeometry::placeIn(outer.size(), monitor->availableGeometry(), m_placement.place));
        break;
    case Placement::Kind::Docked:
        break;
    }
}

void WindowPlacer::dockNow()
{
    Q_EMIT docking();
    const bool changed = setFlagsKeepingVisibility(DockedFlags);
    Q_EMIT fitting();
    placeDockedStrip();
    // A shown window whose flags changed is a new window to the desktop: until the window manager
    // has let go of the old one's frame, the frame Qt knows, the place and the strut made from it
    // are the old ones. Place it once more when the frame is gone.
    if (changed && m_window.isVisible())
        whenFrameSettles([this] { return m_window.frameGeometry() == m_window.geometry(); },
                         [this] {
                             if (isDocked())
                                 placeDockedStrip();
                         });
}

void WindowPlacer::placeDockedStrip()
{
    QScreen *monitor = screen();
    const QRect outer = outerGeometry();
    moveOuterTo(
        WindowGeometry::dockedAt(outer.size(), monitor->geometry(), m_placement.edge, m_placement.place));
    // What the desktop keeps free for it, in the root window's device pixels.
    const qreal ratio = m_window.devicePixelRatioF();
    const QRect device(QPointF(outerGeometry().topLeft() * ratio).toPoint(),
                       QSizeF(outer.size() * ratio).toSize());
    const QSize root = (QSizeF(monitor->virtualGeometry().size()) * ratio).toSize();
    setDockStrut(m_window, WindowGeometry::strutFor(device, root, m_placement.edge));
    // A dock is part of the desktop, whichever virtual desktop is shown. On the window the desktop
    // has now: changed flags may have made a new one.
    setOnAllDesktops(m_window, true);
}

void WindowPlacer::endDocking()
{
    if (!isDocked())
        return;
    setDockStrut(m_window, std::nullopt);
    setOnAllDesktops(m_window, false);
    setFlagsKeepingVisibility(ownFlags());
    // From here the window stays where it is, as a window the user has moved.
    m_placement = Placement::at(outerGeometry().topLeft());
    Q_EMIT undocked();
}

void WindowPlacer::sizeChanged()
{
    if (isDocked())
        placeDockedStrip();
}

Qt::WindowFlags WindowPlacer::ownFlags() const
{
    return m_onTop ? m_flags | Qt::WindowStaysOnTopHint : m_flags;
}

bool WindowPlacer::setFlagsKeepingVisibility(Qt::WindowFlags flags)
{
    if (m_window.windowFlags() == flags)
        return false;
    const bool visible = m_window.isVisible();
    const QPoint at = outerGeometry().topLeft();
    // Changing a top-level window's flags hides it: show it again, where it was.
    m_window.setWindowFlags(flags);
    moveOuterTo(at);
    if (visible) {
        m_window.show();
        // Where Qt made a new window for the flags, the window manager frames it only once it is
        // mapped, and the window stood where its frame should: put the frame back there, or where
        // it was put since (a restored strip lifted onto its monitor).
        if (!flags.testFlag(Qt::FramelessWindowHint))
            whenFrameSettles([this] { return m_window.frameGeometry() != m_window.geometry(); },
                             [this] { moveOuterTo(m_putAt); });
    }
    return true;
}

void WindowPlacer::setOnTop(bool on)
{
    m_onTop = on;
    if (!isDocked())
        setFlagsKeepingVisibility(ownFlags());
}

bool WindowPlacer::isOnTop() const
{
    return m_window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void WindowPlacer::shown()
{
    if (std::exchange(m_shownBefore, true))
        return;
    // A window manager adds its frame only after the window is mapped, and the window was centred
    // without it. Centre once more as soon as the frame is known, so the title bar counts too
    // (never, with no window manager or one that draws no frame).
    whenFrameSettles([this] { return m_window.frameGeometry() != m_window.geometry(); }, [this] { apply(); });
}

void WindowPlacer::whenFrameSettles(std::function<bool()> done, std::function<void()> then)
{
    auto *wait = new QTimer(this);
    wait->setInterval(20);
    connect(wait, &QTimer::timeout, this,
            [this, wait, done = std::move(done), then = std::move(then), tries = 0]() mutable {
                const bool settledNow = done();
                if (settledNow)
                    then();
                if (settledNow || ++tries >= 100) {
                    // Stopped as well: a loop of a menu or a dialog opened meanwhile deletes it only
                    // once it ends, and would have it placing the window again.
                    wait->stop();
                    wait->deleteLater();
                    Q_EMIT settled();
                }
            });
    wait->start();
}

QRect WindowPlacer::outerGeometry() const
{
    // The frame as the window manager drew it; with no window manager it is the window itself.
    return m_window.frameGeometry();
}

void WindowPlacer::moveOuterTo(const QPoint &topLeft)
{
    // A top-level widget's position is its frame's top-left corner.
    m_putAt = topLeft;
    m_window.move(topLeft);
}

QRect WindowPlacer::workArea() const
{
    return Screens::workAreaOf(outerGeometry());
}

void WindowPlacer::liftInto(const QRect &area)
{
    const std::optional<QPoint> lifted = WindowGeometry::liftIntoScreen(outerGeometry(), area);
    if (!lifted)
        return;
    moveOuterTo(*lifted);
    // A window that stands at a point stands at this one now, should it be placed again when its
    // frame comes.
    if (m_placement.kind == Placement::Kind::Position)
        m_placement.position = *lifted;
}

void WindowPlacer::keepOnScreens()
{
    if (const std::optional<QPoint> corrected =
            WindowGeometry::keepOnScreens(outerGeometry(), Screens::geometries()))
        moveOuterTo(*corrected);
}
