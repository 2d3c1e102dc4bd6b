// SPDX-License-Identifier: MIT
#pragma once

#include "ui/dialogs/classicdialog.h"
#include "ui/dialogs/dirlistbox.h"

#include <QLineEdit>
#include <QPushButton>

class Settings;

// The picture folder chooser. OK writes the open folder, in its stored form, into the owner's
// `txtPicPath` and into the setting; Cancel changes nothing. The caller reads the field afterwards:
//
//     frmPicPath dialog(*txtPicPath, m_settings, this);
//     dialog.exec();
class frmPicPath : public ClassicDialog
{
    Q_OBJECT

public:
    frmPicPath(QLineEdit &txtPicPath, Settings &settings, QWidget *owner);

    DirListBox *Dir1;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

private:
    void cmdOK_Click();
    void cmdCancel_Click();

    QLineEdit &m_txtPicPath;
    Settings &m_settings;
};
