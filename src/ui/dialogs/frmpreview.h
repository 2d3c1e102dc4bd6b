// SPDX-License-Identifier: MIT
#pragma once

#include "ui/classic/classicdialog.h"

class QPlainTextEdit;
class QPushButton;

// Shows a text file's contents as they stand on disk, tokens and all.
class frmPreview : public ClassicDialog
{
    Q_OBJECT

public:
    explicit frmPreview(QWidget *owner = nullptr);

    QPlainTextEdit *txtPreview;
    QPushButton *cmdOK;
};

// The preview reads at most this many bytes, so that a huge file, or a device that never ends,
// cannot exhaust memory.
inline constexpr qsizetype PreviewLimit = qsizetype(1) << 20;

// Opens path on the file channel and shows its raw text modally over owner, decoded as a pass
// reads it (text/decode.h) but neither normalized nor expanded; the channel is closed once the
// dialog has closed. A path that cannot be opened shows nothing.
void ShowPreview(QWidget *owner, const QString &path);
