// SPDX-License-Identifier: MIT
#include "ui/dialogs/frmedittext.h"

#include "ui/classic/captionfit.h"
#include "ui/classic/classicfont.h"
#include "ui/classic/wraplabel.h"
#include "ui/dialogs/captions.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

// Lays out a fixed-size dialog with a read-only box above an editable one, and runs it for
// EditText, which fills both boxes with the same text and reads the lower one back if the dialog
// was accepted. The constructor sets geometry first, then fonts, then keyboard behaviour.
frmEditText::frmEditText(QWidget *owner)
    : ClassicDialog(owner, 6036, 3312)
    , lblOld(new QLabel(tr("&Old Text:"), this))
    , txtOld(new QPlainTextEdit(this))
    , lblNew(new QLabel(tr("&New Text:"), this))
    , txtNew(new QPlainTextEdit(this))
    , cmdOK(new QPushButton(tr("O&K"), this))
    , cmdCancel(new QPushButton(tr("&Cancel"), this))
    , Label1(new WrapLabel(TipsCaption(), this))
{
    setObjectName(QStringLiteral("frmEditText"));
    lblOld->setObjectName(QStringLiteral("lblOld"));
    txtOld->setObjectName(QStringLiteral("txtOld"));
    lblNew->setObjectName(QStringLiteral("lblNew"));
    txtNew->setObjectName(QStringLiteral("txtNew"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    Label1->setObjectName(QStringLiteral("Label1"));
    setWindowTitle(tr("Edit Text"));

    // Geometry has to precede fitCaptions, which compares captions with the controls' sizes. The
    // buttons' 1215 by 375 twips become 81 by 25 pixels.
    lblOld->setGeometry(TwipsRect(0, 0, 852, 252));
    txtOld->setGeometry(TwipsRect(0, 240, 4572, 1332));
    lblNew->setGeometry(TwipsRect(0, 1680, 852, 252));
    txtNew->setGeometry(TwipsRect(0, 1920, 4572, 1332));
    cmdOK->setGeometry(TwipsRect(4680, 120, 1215, 375));
    cmdCancel->setGeometry(TwipsRect(4680, 600, 1215, 375));
    Label1->setGeometry(TwipsRect(4680, 1080, 1332, 972));

    // Whatever the font DPI, the captions fit the fixed layout.
    fitCaptions({lblOld, lblNew, Label1}, LabelFont());
    // Fitted apart from the labels, so a tight label cannot shrink the buttons' font.
    fitCaptions({cmdOK, cmdCancel}, ButtonFont());
    // The buddy makes the label's Alt shortcut move the focus to its box.
    lblOld->setBuddy(txtOld);
    lblNew->setBuddy(txtNew);

    txtOld->setReadOnly(true);
    // Tab would otherwise be typed into the editable box and never reach the buttons.
    for (QPlainTextEdit *box : {txtOld, txtNew})
        box->setTabChangesFocus(true);

    // Neither button may take Enter: in the new text it starts a line.
    for (QPushButton *button : {cmdOK, cmdCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(txtOld, txtNew);
    setTabOrder(txtNew, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
}

std::optional<QString> EditText(QWidget *owner, const QString &text)
{
    frmEditText dialog(owner);
    dialog.txtOld->setPlainText(text);
    dialog.txtNew->setPlainText(text);
    // The read-only box comes first in the tab order, so the focus is put in the editable one
    // explicitly.
    dialog.txtNew->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.txtNew->toPlainText();
}
