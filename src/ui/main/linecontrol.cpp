// SPDX-License-Identifier: MIT
#include "ui/main/linecontrol.h"

#include "ui/classic/classicfont.h"

#include <QPainter>

// Fills a widget just large enough for the line; the added pixel keeps both ends in, so a level
// line from pixel 10 to 50 is 41 wide and 1 high.
LineControl::LineControl(int x1, int y1, int x2, int y2, QWidget *parent)
    : QWidget(parent)
    , m_line(Twips(x1), Twips(y1), Twips(x2), Twips(y2))
{
    setGeometry(qMin(m_line.x1(), m_line.x2()), qMin(m_line.y1(), m_line.y2()), qAbs(m_line.dx()) + 1,
                qAbs(m_line.dy()) + 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::WindowText));
}
