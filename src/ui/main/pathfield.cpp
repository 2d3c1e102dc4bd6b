// SPDX-License-Identifier: MIT
#include "ui/main/pathfield.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// QLineEdit keeps this much room between its contents rectangle and the text, on each side.
constexpr int HorizontalMargin = 2;

} // namespace

PathField::PathField(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
}

QRect PathField::contentsArea() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // Text margins set on the field come off the style's rectangle, so a shortened path starts
    // where the full one would.
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
}

QRect PathField::lineRect(const QString &text) const
{
    const QRect area = contentsArea();
    const QFontMetrics metrics = fontMetrics();
    const int height = qMax(metrics.boundingRect(text).height(), metrics.height());
    // The added one rounds odd spare space up: a 15-pixel line in a 20-pixel area starts (20 - 15
    // + 1) / 2 = 3 pixels down.
    const int top = area.top() + (area.height() - height + 1) / 2;
    return QRect(area.left() + HorizontalMargin, top, area.width() - 2 * HorizontalMargin, height);
}

QString PathField::shownText() const
{
    if (hasFocus())
        return text();
    // A path that fits comes back unchanged, which is how paintEvent tells that nothing was cut.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, lineRect(text()).width());
}

void PathField::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    // The base class also draws the cursor and the selection, so it keeps the job whenever the
    // whole path is shown.
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The frame is drawn here because the base class would paint the full path along with it.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    painter.setClipRect(contentsArea());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(lineRect(shown), int(Qt::AlignLeft | Qt::AlignTop) | Qt::TextSingleLine, shown);
}
