// SPDX-License-Identifier: MIT
#include "ui/geometry/screens.h"

#include "ui/geometry/windowgeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace Screens {

QList<QScreen *> inOrder()
{
    QList<QScreen *> screens = QGuiApplication::screens();
    // Taking the primary out and putting it back in front leaves the others in Qt's order: A, B
    // with B primary becomes B, A.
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

QScreen *screenOf(const QRect &outer)
{
    const QList<QScreen *> screens = inOrder();
    // The index counts through geometries(), which is built from inOrder() too, so it fits
    // screens. A rectangle off every monitor gets the nearest one; home is empty only when there
    // are no monitors.
    const std::optional<qsizetype> home = WindowGeometry::screenFor(outer, geometries());
    return home ? screens[*home] : QGuiApplication::primaryScreen();
}

QRect workAreaOf(const QRect &outer)
{
    return screenOf(outer)->availableGeometry();
}

bool windowsCanBePlaced()
{
    // A prefix match, so that variants such as "wayland-egl" count too.
    return !QGuiApplication::platformName().startsWith(u"wayland");
}

QScreen *find(const QString &numberOrName, QString *problem)
{
    const QList<QScreen *> screens = inOrder();
    bool isNumber = false;
    const int number = numberOrName.toInt(&isNumber);
    if (isNumber && number >= 1 && number <= screens.size())
        return screens[number - 1];
    for (QScreen *screen : screens) {
        // Text that parses as a number is never tried as a name: with two monitors, "3" fails even
        // if one is called that.
        if (!isNumber && screen->name() == numberOrName)
            return screen;
    }
    // Reached only on failure; problem is left untouched when a monitor is found.
    QStringList known;
    for (qsizetype i = 0; i < screens.size(); ++i)
        known.append(QStringLiteral("%1 (%2)").arg(i + 1).arg(screens[i]->name()));
    *problem = QStringLiteral("no monitor \"%1\"; %2 %3")
                   .arg(numberOrName,
                        screens.size() == 1 ? QStringLiteral("the one monitor is")
                                            : QStringLiteral("the monitors are"),
                        known.join(QStringLiteral(", ")));
    return nullptr;
}

} // namespace Screens
