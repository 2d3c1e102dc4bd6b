// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

// A fixed-size modal dialog of the program: a dialog border without minimize or maximize
// buttons, owned by a window (so it has no task-bar entry of its own), its client area given in
// twips, and centred on its owner when shown.
class ClassicDialog : public QDialog
{
    Q_OBJECT

public:
    ClassicDialog(QWidget *owner, int clientWidthTwips, int clientHeightTwips);

protected:
    void showEvent(QShowEvent *event) override;
};
