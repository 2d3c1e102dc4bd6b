// SPDX-License-Identifier: MIT
#include "ui/dialogs/aboutbox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>

QString AboutText()
{
    // Line feeds: the break Qt's plain text defines. A lone carriage return happens to break a
    // label's line in this Qt too, but nothing promises it.
    return QStringList{
        QCoreApplication::translate("AboutBox", "Vantrel %1").arg(QStringLiteral(VANTREL_VERSION)),
        QString(),
        QCoreApplication::translate("AboutBox", "Vantrel is free software under the MIT licence:"),
        QCoreApplication::translate("AboutBox", "you may copy, change and share it freely."),
        QString(),
        QCoreApplication::translate("AboutBox", "Contact Me:"),
        QCoreApplication::translate("AboutBox", "Email: %1").arg(QStringLiteral("vantrel@example.org")),
        QCoreApplication::translate("AboutBox", "Website: %1")
            .arg(QStringLiteral("https://vantrel.example.org")),
    }
        .join(u'\n');
}

void ShowAbout(QWidget *owner)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("AboutBox", "About Vantrel"),
                    AboutText(), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
