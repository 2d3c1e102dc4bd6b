// SPDX-License-Identifier: MIT
#include "ui/dialogs/frmpicpath.h"

#include "settings/settings.h"
#include "ui/classic/captionfit.h"
#include "ui/classic/classicfont.h"

#include <QMessageBox>

#include <utility>

frmPicPath::frmPicPath(TakeFolder takeFolder, Settings &settings, QWidget *owner)
    : ClassicDialog(owner, 6036, 3192)
    , Dir1(new DirListBox(this))
    , cmdOK(new QPushButton(tr("&OK"), this))
    , cmdCancel(new QPushButton(tr("&Cancel"), this))
    , m_takeFolder(std::move(takeFolder))
    , m_settings(settings)
{
    setWindowTitle(tr("Select Picture Folder"));

    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(TwipsRect(0, 0, 4572, 3096));

    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(TwipsRect(4680, 120, 1215, 375));
    cmdOK->setDefault(true);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(TwipsRect(4680, 600, 1215, 375));
    // Whatever the font DPI, the captions fit the fixed layout.
    fitCaptions({cmdOK, cmdCancel}, ButtonFont());

    connect(cmdOK, &QPushButton::clicked, this, &frmPicPath::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPicPath::cmdCancel_Click);
    Dir1->setFocus();
}

void frmPicPath::cmdOK_Click()
{
    const QString value = Settings::folderValue(Dir1->path());
    m_takeFolder(value);
    // When the store cannot be written, the folder still serves for this run; the user is told, or
    // the next start would ask again with no word why.
    if (!m_settings.setPicPath(value))
        QMessageBox::warning(
            this, windowTitle(),
            tr("The picture folder could not be saved, so it is used only until Vantrel closes."));
    accept();
}

void frmPicPath::cmdCancel_Click()
{
    reject();
}
