// SPDX-License-Identifier: MIT
#include "ui/classic/classicdialog.h"

#include "ui/classic/classicfont.h"
#include "ui/geometry/screens.h"
#include "ui/geometry/windowgeometry.h"

#include <QGuiApplication>
#include <QShowEvent>

ClassicDialog::ClassicDialog(QWidget *owner, int clientWidthTwips, int clientHeightTwips)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setFixedSize(Twips(clientWidthTwips), Twips(clientHeightTwips));
}

void ClassicDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (event->spontaneous() || !owner || !owner->screen())
        return;
    // Qt's own placement guesses at the window frame and lands well above the middle under some
    // window managers. Centring client area on client area needs no guess while both windows have
    // the same frame. An owner not shown yet has no place of its own: use the middle of the screen
    // it will appear on, the primary (the main window is centred there), whatever Qt guesses from
    // the owner's unplaced geometry.
    const bool placed = owner->isVisible();
    const QRect area = placed ? Screens::workAreaOf(owner->frameGeometry())
                              : QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame =
        placed ? WindowGeometry::frameMargins(owner->geometry(), owner->frameGeometry()) : QMargins();
    setGeometry(WindowGeometry::centreClient(size(), placed ? owner->geometry() : area, frame, area));
}
