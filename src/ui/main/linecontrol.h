// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// A straight one-pixel line between two points given in twips, drawn in the window-text colour.
// Only horizontal and vertical lines are needed.
class LineControl : public QWidget
{
    Q_OBJECT

public:
    LineControl(int x1, int y1, int x2, int y2, QWidget *parent);

    QLine line() const { return m_line; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLine m_line;
};
