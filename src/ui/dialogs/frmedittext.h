// SPDX-License-Identifier: MIT
#pragma once

#include "ui/classic/classicdialog.h"

#include <QString>

#include <optional>

class QLabel;
class WrapLabel;
class QPlainTextEdit;
class QPushButton;

// Replaces the banner's typed text: the current text above, an editable copy below.
class frmEditText : public ClassicDialog
{
    Q_OBJECT

public:
    explicit frmEditText(QWidget *owner = nullptr);

    QLabel *lblOld;
    QPlainTextEdit *txtOld;
    QLabel *lblNew;
    QPlainTextEdit *txtNew;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    WrapLabel *Label1;
};

// Shows text in both boxes, modally over owner. The new box's plain text after OK; nothing after
// Cancel, Esc or the close box.
std::optional<QString> EditText(QWidget *owner, const QString &text);
