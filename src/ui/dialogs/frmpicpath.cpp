#include "frmpicpath.h"

#include "classicfont.h"
#include "settings.h"

#include <QScreen>
#include <QShowEvent>

#include <algorithm>

frmPicPath::frmPicPath(QLineEdit &txtPicPath, Settings &settings, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , Dir1(new DirListBox(this))
    , cmdOK(new QPushButton(QStringLiteral("&OK"), this))
    , cmdCancel(new QPushButton(QStringLiteral("&Cancel"), this))
    , m_txtPicPath(txtPicPath)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Select Picture Folder"));
    setFixedSize(Twips(6036), Twips(3192));

    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(Twips(0), Twips(0), Twips(4572), Twips(3096));

    for (QPushButton *button : {cmdOK, cmdCancel})
        button->setFont(ButtonFont());
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(Twips(4680), Twips(120), Twips(1215), Twips(375));
    cmdOK->setDefault(true);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(Twips(4680), Twips(600), Twips(1215), Twips(375));

    connect(cmdOK, &QPushButton::clicked, this, &frmPicPath::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPicPath::cmdCancel_Click);
    Dir1->setFocus();
}

void frmPicPath::showEvent(QShowEvent *event)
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

void frmPicPath::cmdOK_Click()
{
    const QString value = Settings::folderValue(Dir1->path());
    m_txtPicPath.setText(value);
    // When the store cannot be written, the folder still serves for this run.
    m_settings.setPicPath(value);
    accept();
}

void frmPicPath::cmdCancel_Click()
{
    reject();
}
