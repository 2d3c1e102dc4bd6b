// SPDX-License-Identifier: MIT
#include "ui/geometry/screens.h"

#include "ui/geometry/windowgeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace Screens {

QList<QScreen *> inOrder()
{
    QList<QScreen *> screens = QGuiApplication::screens();
    if (QScreen *primary = QGuiApplication::primaryScreen(); screens.removeOne(primary))
        screens.prepend(primary);
    return screens;
}

QList<QRect> geometries()
{
    QList<QRect> areas;
    for (const QScreen *screen : inOrder())
        areas.append(screen->geometry());
    return areas;
}

QRect workAreaOf(const QRect &outer)
{
    const QList<QScreen *> screens = inOrder();
    const std::optional<qsizetype> home = WindowGeometry::screenFor(outer, geometries());
    return home ? screens[*home]->availableGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace Screens
