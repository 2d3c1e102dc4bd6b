// SPDX-License-Identifier: MIT
#include "app/form1window.h"

#include "ui/geometry/screens.h"
#include "ui/main/dockstrut.h"
#include "ui/main/form1.h"

#include <QScreen>
#include <QWindow>

using Spot = WindowGeometry::Place;

namespace {

// The monitor a command names, or why there is none; an empty name is the primary.
QScreen *namedScreen(const QString &name, QString *problem)
{
    // On a null return, problem holds the reason, which placeAt() and dock() pass on as their own
    // answer.
    return Screens::find(name.isEmpty() ? QStringLiteral("1") : name, problem);
}

} // namespace

void Form1Window::shrink()
{
    m_form.Shrink();
}

void Form1Window::restore()
{
    m_form.Restore();
}

void Form1Window::show()
{
    // Three steps, as each does one part: showNormal() brings the window back from hidden or
    // minimized, raise() lifts it above others, activateWindow() asks for the keyboard focus.
    m_form.showNormal();
    m_form.raise();
    m_form.activateWindow();
}

void Form1Window::close()
{
    // As Close does: the program ends with the window.
    m_form.close();
}

bool Form1Window::isCompact() const
{
    return m_form.isCompact();
}

Remote::Window::Place Form1Window::place() const
{
    if (!Screens::windowsCanBePlaced()) {
        // What holds, not what was asked: the compositor alone knows where the window stands, and
        // keeps nothing above the others or at an edge for it.
        const QWindow *handle = m_form.windowHandle();
        const QScreen *screen = handle ? handle->screen() : nullptr;
        return {m_form.outerGeometry(), screen ? screen->name() : QString(), false, {}, false};
    }
    // Where the window manager has the window, which need not be where it was asked to go (weston
    // moves no X window once it is shown).
    QRect frame = m_form.outerGeometry();
    if (const std::optional<QPoint> client = clientPositionOnDesktop(m_form))
        frame.moveTopLeft(*client - (m_form.geometry().topLeft() - frame.topLeft()));
    const QScreen *screen = Screens::screenOf(frame);
    // Docked where the strip stands against its edge.
    const WindowGeometry::Edge edge = m_form.placement().edge;
    const bool atTheEdge =
        screen && (edge == WindowGeometry::Edge::Top ? frame.top() == screen->geometry().top()
                                                     : frame.bottom() == screen->geometry().bottom());
    return {frame, screen ? screen->name() : QString(), m_form.isOnTop(),
            m_form.isDocked() && atTheEdge ? WindowGeometry::edgeName(edge) : QString()};
}

QString Form1Window::placementProblem() const
{
    if (Screens::windowsCanBePlaced())
        return {};
    return QStringLiteral("placing windows needs X11, and this banner runs on Wayland without XWayland");
}

void Form1Window::moveTo(const QPoint &topLeft)
{
    m_form.setPlacement(Form1::Placement::at(topLeft));
}

// An empty answer means done; any other is the reason for refusal. Place and monitor are both
// checked before setPlacement(), so a refused command leaves the window where it was.
QString Form1Window::placeAt(const QString &place, const QString &screenName)
{
    const std::optional<Spot> where = WindowGeometry::placeFromName(place);
    if (!where)
        return QStringLiteral("no place \"%1\"; the places are %2").arg(place, WindowGeometry::placeNames());
    QString problem;
    QScreen *screen = namedScreen(screenName, &problem);
    if (!screen)
        return problem;
    m_form.setPlacement(Form1::Placement::at(*where, screen));
    return {};
}

void Form1Window::setOnTop(bool on)
{
    m_form.setOnTop(on);
}

QString Form1Window::dock(const QString &edge, const QString &place, const QString &screenName)
{
    if (edge == u"off") {
        m_form.Undock();
        return {};
    }
    const std::optional<WindowGeometry::Edge> at = WindowGeometry::edgeFromName(edge);
    if (!at)
        return QStringLiteral("no edge \"%1\"; a strip docks at the top or the bottom, or off").arg(edge);
    const std::optional<Spot> along =
        WindowGeometry::placeFromName(place.isEmpty() ? QStringLiteral("centre") : place);
    if (!along || (*along != Spot::Left && *along != Spot::Centre && *along != Spot::Right))
        return QStringLiteral("a docked strip stands left, centre or right along its edge, not \"%1\"")
            .arg(place);
    QString problem;
    QScreen *screen = namedScreen(screenName, &problem);
    if (!screen)
        return problem;
    m_form.setPlacement(Form1::Placement::docked(*at, *along, screen));
    return {};
}

void Form1Window::setRowFill(bool on)
{
    if (on)
        m_form.fillRowCells();
    else
        m_form.setRowCells(m_form.run().cellCount());
}

void Form1Window::setRowZoom(int zoom)
{
    m_form.setRowZoom(zoom);
}
