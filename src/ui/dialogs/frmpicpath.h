// SPDX-License-Identifier: MIT
#pragma once

#include "ui/classic/classicdialog.h"
#include "ui/dialogs/dirlistbox.h"

#include <QLabel>
#include <QPushButton>

#include <functional>
#include <optional>

class Settings;

// The picture folder chooser. OK hands the open folder, in its stored form, to the owner (who
// shows it in its `txtPicPath`) and stores it in the setting; Cancel changes nothing:
//
//     frmPicPath dialog([this](const QString &folder) { ... }, m_settings, this);
//     dialog.exec();
//
// Under the folder list it says whether the open folder holds the blank glyph and how many glyph
// files, and OK on a folder without the blank glyph asks first, since the banner could not start
// from it. Where the glyph set that comes with the program is found, a button opens it.
class frmPicPath : public ClassicDialog
{
    Q_OBJECT

public:
    using TakeFolder = std::function<void(const QString &folder)>;

    frmPicPath(TakeFolder takeFolder, Settings &settings, QWidget *owner);

    // Why the chooser opens, said above what it says of the folder (a stored folder gone, say).
    void setReason(const QString &reason);

    // The glyph set installed with the program, or built beside it; nothing when there is none.
    static std::optional<QString> installedGlyphSet();

    DirListBox *Dir1;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    QPushButton *cmdGlyphSet;
    QLabel *lblFolder;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void describeFolder();

    TakeFolder m_takeFolder;
    Settings &m_settings;
    QString m_reason;
    bool m_hasBlankGlyph = false;
};
