// SPDX-License-Identifier: MIT
#include "ui/classic/wraplabel.h"

#include <QPainter>
#include <QStyle>

// Wraps text at spaces and paints it line by line in place of QLabel's own drawing. paintEvent and
// the fit check in captionFits both take their lines from lines(), which works them out afresh
// from the current font and width, so what is measured is what is drawn.
WrapLabel::WrapLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QStringList WrapLabel::lines() const
{
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    QStringList lines;
    QString line;
    for (const QString &word : text().split(u' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        // The first word of a line is taken whatever its width, so an overlong word is kept whole
        // and no empty line is produced.
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
        } else {
            lines.append(line);
            line = word;
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

void WrapLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const int lineHeight = fontMetrics().height();
    int top = area.top();
    for (const QString &line : lines()) {
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), lineHeight),
                              Qt::AlignLeft | Qt::AlignTop, palette(), isEnabled(), line, foregroundRole());
        top += lineHeight;
    }
}
