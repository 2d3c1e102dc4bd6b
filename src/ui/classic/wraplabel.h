// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

// A label that wraps its text at spaces only, as classic labels do. QLabel's word wrap follows
// the Unicode line-breaking rules, which also break after a slash and would split a token such
// as "/d" across two lines.
class WrapLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WrapLabel(const QString &text, QWidget *parent = nullptr);

    // The lines the text is drawn in at the label's present width.
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
