// SPDX-License-Identifier: MIT
#pragma once

#include "ui/classic/classicdialog.h"
#include "ui/dialogs/dirlistbox.h"

#include <QPushButton>

#include <functional>

class Settings;

// The picture folder chooser. OK hands the open folder, in its stored form, to the owner (who
// shows it in its `txtPicPath`) and stores it in the setting; Cancel changes nothing:
//
//     frmPicPath dialog([this](const QString &folder) { ... }, m_settings, this);
//     dialog.exec();
class frmPicPath : public ClassicDialog
{
    Q_OBJECT

public:
    using TakeFolder = std::function<void(const QString &folder)>;

    frmPicPath(TakeFolder takeFolder, Settings &settings, QWidget *owner);

    DirListBox *Dir1;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

private:
    void cmdOK_Click();
    void cmdCancel_Click();

    TakeFolder m_takeFolder;
    Settings &m_settings;
};
