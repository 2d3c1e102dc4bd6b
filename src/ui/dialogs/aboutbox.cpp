#include "ui/dialogs/aboutbox.h"

#include <QMessageBox>
#include <QStringList>

QString AboutText()
{
    // Line feeds: the break Qt's plain text defines. A lone carriage return happens to break a
    // label's line in this Qt too, but nothing promises it.
    return QStringList{
        QStringLiteral("Vantrel ") + QStringLiteral(VANTREL_VERSION),
        QString(),
        QStringLiteral("Vantrel is free software under the MIT licence:"),
        QStringLiteral("you may copy, change and share it freely."),
        QString(),
        QStringLiteral("Contact Me:"),
        QStringLiteral("Email: vantrel@example.org"),
        QStringLiteral("Website: https://vantrel.example.org"),
    }
        .join(u'\n');
}

void ShowAbout(QWidget *owner)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("About Vantrel"), AboutText(), QMessageBox::Ok,
                    owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
