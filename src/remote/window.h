// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QString>

namespace Remote {

// What a script may do to a banner's window, beside the run itself: the few commands that are the
// window's alone.
class Window
{
public:
    virtual ~Window() = default;

    virtual void shrink() = 0;
    virtual void restore() = 0;
    // Brings the window up, as a second launch does.
    virtual void show() = 0;
    // The window's Close, which ends the program.
    virtual void close() = 0;
    virtual bool isCompact() const = 0;

    // Where the window stands: its frame in the desktop's coordinates, its monitor, and how it is
    // kept there.
    struct Place
    {
        QRect frame;
        QString screen;
        bool onTop = false;
        QString docked; // "top" or "bottom"; empty when not docked
        // False where the platform never tells a window where it stands: the frame's size alone holds.
        bool positionKnown = true;
    };
    virtual Place place() const = 0;
    // Why the window cannot be put anywhere (moved, placed, docked or kept above the others), or
    // nothing when it can. Asked before each such command; what ends a placement is always taken.
    virtual QString placementProblem() const { return {}; }
    virtual void moveTo(const QPoint &topLeft) = 0;
    // These say what is wrong with what they were asked, or nothing when done. A screen is a
    // monitor's number or name; empty is the primary.
    virtual QString placeAt(const QString &place, const QString &screen) = 0;
    virtual void setOnTop(bool on) = 0;
    // edge "top" or "bottom" docks the compact strip there, along it at place (left, centre or right,
    // empty for centre); "off" ends docking.
    virtual QString dock(const QString &edge, const QString &place, const QString &screen) = 0;
    // Whether the row's cells follow the width of its monitor, or of a docked strip's edge.
    virtual void setRowFill(bool on) = 0;
    // The row's zoom, 1 to MaxZoom: a row that fills its monitor holds fewer cells of a larger one.
    virtual void setRowZoom(int zoom) = 0;
};

} // namespace Remote
