// SPDX-License-Identifier: MIT
#pragma once

#include "ui/geometry/windowgeometry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>

#include <functional>

class QWidget;

// Where a top-level window stands and how it stands there: its placement, asked again once the
// window manager's frame is known; docking at a monitor's edge with the space it keeps; above other
// windows or not; the watchdog's corrections. The geometry itself is WindowGeometry's and Screens';
// the window decides what it shows (the strip, its menu, its tips), told through the signals.
class WindowPlacer : public QObject
{
    Q_OBJECT

public:
    // Where the window stands: centred on its screen, as always, unless told otherwise, and beside
    // another banner's window that stands there (setOtherWindows); at a point; at one of the
    // places of a monitor's work area; or the compact strip docked at an edge of a monitor, along
    // it at place (left, centre or right), above other windows, on every virtual desktop and keeping
    // its space on desktops that allow it.
    struct Placement
    {
        enum class Kind { Centred, Position, At, Docked };
        Kind kind = Kind::Centred;
        QPoint position; // Position: the frame's top-left
        WindowGeometry::Place place = WindowGeometry::Place::Centre;
        WindowGeometry::Edge edge = WindowGeometry::Edge::Top;
        QPointer<QScreen> screen; // the primary when null

        static Placement at(const QPoint &topLeft) { return {Kind::Position, topLeft, {}, {}, {}}; }
        static Placement at(WindowGeometry::Place place, QScreen *screen)
        {
            return {Kind::At, {}, place, {}, screen};
        }
        static Placement docked(WindowGeometry::Edge edge, WindowGeometry::Place along, QScreen *screen)
        {
            return {Kind::Docked, {}, along, edge, screen};
        }
    };

    // window keeps flags as its own whenever it is neither docked nor on top.
    WindowPlacer(QWidget &window, Qt::WindowFlags flags);

    void setPlacement(const Placement &placement);
    const Placement &placement() const { return m_placement; }
    // Puts the window where its placement says, now.
    void apply();
    // Frames of other banners' windows, as they stood when this one started.
    void setOtherWindows(const QList<QRect> &others) { m_others = others; }
    // Above other windows (a docked strip always is).
    void setOnTop(bool on);
    bool isOnTop() const;
    bool isDocked() const { return m_placement.kind == Placement::Kind::Docked; }
    // A docked strip gives its space back and stays where it is, a window the user has moved.
    void endDocking();
    // The monitor the placement names.
    QScreen *screen() const;

    // The window with the window manager's frame, and moved by it.
    QRect outerGeometry() const;
    void moveOuterTo(const QPoint &topLeft);
    // The work area of the monitor the window is on now.
    QRect workArea() const;
    // After the window grew: lifted so that it fits in area again (a work area taken before).
    void liftInto(const QRect &area);
    // The watchdog's part: the window back onto the monitors when it left them.
    void keepOnScreens();
    // The window's size changed: a docked strip stands at its edge again, with its space.
    void sizeChanged();
    // The window was shown: the first time, it is placed once more when its frame is known.
    void shown();

Q_SIGNALS:
    // Docking begins: the window becomes the strip it docks as.
    void docking();
    // The window's flags are the strip's now: it takes the size it has at the edge.
    void fitting();
    // Docking ended: the window is a window of its own again.
    void undocked();
    // A wait for the window manager's frame is over: the window stands where it was put, frame and
    // all, until something moves it. Also when no frame came (no window manager, or none drawn).
    void settled();

private:
    void dockNow();
    void placeDockedStrip();
    // Whether the flags changed.
    bool setFlagsKeepingVisibility(Qt::WindowFlags flags);
    Qt::WindowFlags ownFlags() const;
    // Calls then as soon as done holds, polled for up to two seconds: the window manager's frame
    // is known only some time after a window is mapped, later on a busy machine.
    void whenFrameSettles(std::function<bool()> done, std::function<void()> then);

    QWidget &m_window;
    const Qt::WindowFlags m_flags;
    Placement m_placement;
    QList<QRect> m_others;
    bool m_onTop = false; // asked for, beside docking
    bool m_shownBefore = false;
    QPoint m_putAt; // where the frame was last put
};
