#include "ui/dialogs/classicdialog.h"

#include "ui/dialogs/classicfont.h"

#include <QScreen>
#include <QShowEvent>

#include <algorithm>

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
    // the same frame. An owner not shown yet has no place of its own: use the middle of its screen.
    const bool placed = owner->isVisible();
    const QRect area = owner->screen()->availableGeometry();
    const QRect ownerClient = owner->geometry();
    const QRect ownerFrame = owner->frameGeometry();
    const QMargins frame =
        placed
            ? QMargins(ownerClient.left() - ownerFrame.left(), ownerClient.top() - ownerFrame.top(),
                       ownerFrame.right() - ownerClient.right(), ownerFrame.bottom() - ownerClient.bottom())
            : QMargins();
    QRect client(QPoint(), size());
    client.moveCenter((placed ? ownerClient : area).center());
    // Kept on the screen, title bar included.
    const QRect outer = client.marginsAdded(frame);
    client.translate(std::max(0, area.left() - outer.left()) - std::max(0, outer.right() - area.right()),
                     std::max(0, area.top() - outer.top()) - std::max(0, outer.bottom() - area.bottom()));
    setGeometry(client);
}
