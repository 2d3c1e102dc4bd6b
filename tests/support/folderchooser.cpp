// SPDX-License-Identifier: MIT
#include "support/folderchooser.h"

#include "support/modalanswerer.h"
#include "ui/dialogs/frmpicpath.h"

#include <QMessageBox>
#include <QPushButton>

void pressOkForAnyFolder(frmPicPath &chooser)
{
    // Inside OK's click, in the message box's own event loop. By its button: a box's answer is the
    // button clicked, not the dialog's result.
    const ModalAnswerer answer(
        [](QWidget *box) {
            if (auto *message = qobject_cast<QMessageBox *>(box)) {
                const bool question = message->standardButtons().testFlag(QMessageBox::Yes);
                message->button(question ? QMessageBox::Yes : QMessageBox::Ok)->click();
            }
        },
        ModalAnswerer::Scope::EveryDialog);
    chooser.cmdOK->click();
}
