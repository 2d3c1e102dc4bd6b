// SPDX-License-Identifier: MIT
#include "ui/dialogs/frmpreview.h"

#include "text/filechannel.h"
#include "ui/classic/captionfit.h"
#include "ui/classic/classicfont.h"

#include <QPlainTextEdit>
#include <QPushButton>

frmPreview::frmPreview(QWidget *owner)
    : ClassicDialog(owner, 6036, 3192)
    , txtPreview(new QPlainTextEdit(this))
    , cmdOK(new QPushButton(tr("&OK"), this))
{
    setObjectName(QStringLiteral("frmPreview"));
    txtPreview->setObjectName(QStringLiteral("txtPreview"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    setWindowTitle(tr("Preview of"));

    txtPreview->setGeometry(TwipsRect(120, 120, 5772, 2532));
    txtPreview->setReadOnly(true);
    txtPreview->setTabChangesFocus(true);

    cmdOK->setGeometry(TwipsRect(2447, 2760, 1215, 375));
    // Whatever the font DPI, the caption fits the fixed layout.
    fitCaptions({cmdOK}, ButtonFont());
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

void ShowPreview(QWidget *owner, const QString &path)
{
    FileChannel &channel = FileChannel::one();
    channel.close();
    if (!channel.open(path)) {
        channel.close();
        return;
    }
    // Whatever else reads a file while the dialog is open, the channel ends up closed.
    ChannelGuard closeAfterDialog;

    frmPreview dialog(owner);
    //: The preview's title: the file's path follows.
    dialog.setWindowTitle(frmPreview::tr("Preview of %1").arg(path));
    if (const std::optional<QString> text = channel.readText(PreviewLimit))
        dialog.txtPreview->setPlainText(*text);
    dialog.exec();
}
