// SPDX-License-Identifier: MIT
#include "ui/main/glyphrow.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

GlyphRow::GlyphRow(QWidget *parent)
    : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    // The row paints every pixel itself, background included, with one painter: Qt neither fills
    // the background first nor opens a second painter to do it, which halves the cost of a frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect GlyphRow::cellRect(int index) const
{
    const int left = index * width() / CellCount;
    const int right = (index + 1) * width() / CellCount;
    return QRect(left, 0, right - left, height());
}

int GlyphRow::cellAt(const QPoint &pos) const
{
    for (int i = 0; i < CellCount; ++i) {
        if (cellRect(i).contains(pos))
            return i;
    }
    return -1;
}

const QString &GlyphRow::cellToolTip(int index) const
{
    return m_toolTips.at(std::size_t(index));
}

void GlyphRow::setCellToolTip(int index, const QString &tip)
{
    m_toolTips.at(std::size_t(index)) = tip;
}

void GlyphRow::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    Q_EMIT textChanged(m_text);
}

void GlyphRow::beginFrame()
{
    PictureRow::beginFrame();
    ++m_held;
}

void GlyphRow::endFrame()
{
    PictureRow::endFrame();
    if (m_held == 0 || --m_held > 0 || m_pending.isNull())
        return;
    // Painted now rather than asked for: a frame is one tick's whole work, and asking would wake
    // the event loop a second time for it.
    repaint(std::exchange(m_pending, QRect()));
}

void GlyphRow::pictureChanged(int cellIndex)
{
    const QRect area = cellRect(cellIndex);
    // One area a frame, not one a cell: asking costs more than repainting the cells in between.
    if (m_held > 0)
        m_pending |= area;
    else
        update(area);
}

namespace {

// Device pixels per picture pixel at a fractional scale: the whole number nearest the scale, unless
// that would cut a picture that fits its cell; never less than one, so no picture pixel is lost.
int wholeFactor(qreal scale, QSize picture, QSize cell)
{
    const int below = std::max(1, int(std::floor(scale)));
    const int nearest = std::max(1, qRound(scale));
    if (nearest > below && picture.width() * nearest <= cell.width() &&
        picture.height() * nearest <= cell.height())
        return nearest;
    return below;
}

// A fractional scale would spread picture pixels over 1 or 2 device pixels by turns: LED dots merge
// and their pitch varies. So each picture pixel covers k x k device pixels, whole, centred where the
// picture would stand at design size, and the cells' edges are rounded the same way on both sides of
// each boundary so neighbouring cells touch without a seam.
void paintScaled(QPainter &painter, const QRect &target, const QImage &picture, const QBrush &background,
                 const QTransform &toDevice)
{
    const QRectF exact = toDevice.mapRect(QRectF(target));
    const QPoint topLeft(qRound(exact.left()), qRound(exact.top()));
    const QRect cell(topLeft, QPoint(qRound(exact.right()) - 1, qRound(exact.bottom()) - 1));
    const qreal scale = toDevice.m11();

    painter.save();
    // Device pixels from here on.
    painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());
    painter.setClipRect(cell, Qt::IntersectClip);
    painter.fillRect(cell, background);
    if (!picture.isNull()) {
        const int k = wholeFactor(scale, picture.size(), cell.size());
        const QSize designSize(std::min(qRound(picture.width() * scale), cell.width()),
                               std::min(qRound(picture.height() * scale), cell.height()));
        const QPoint offset(std::max(0, (designSize.width() - picture.width() * k) / 2),
                            std::max(0, (designSize.height() - picture.height() * k) / 2));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(cell.topLeft() + offset, picture.size() * k), picture);
    }
    painter.restore();
}

bool isWhole(qreal scale)
{
    return qFuzzyCompare(scale, std::round(scale));
}

} // namespace

void GlyphRow::paintPicture(QPainter &painter, const QRect &target, const QImage &picture,
                            const QBrush &background)
{
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() == QTransform::TxScale && toDevice.m11() == toDevice.m22() &&
        !isWhole(toDevice.m11())) {
        paintScaled(painter, target, picture, background, toDevice);
        return;
    }
    const int w = std::min(picture.width(), target.width());
    const int h = std::min(picture.height(), target.height());
    if (picture.isNull() || picture.hasAlphaChannel()) {
        painter.fillRect(target, background);
    } else {
        // Only what the picture leaves uncovered: the strip right of it and the one below it.
        if (w < target.width())
            painter.fillRect(QRect(target.left() + w, target.top(), target.width() - w, target.height()),
                             background);
        if (h < target.height())
            painter.fillRect(QRect(target.left(), target.top() + h, w, target.height() - h), background);
    }
    // Natural size from the top-left corner; whatever lies past the target's edges is cut off. At a
    // whole scale factor each picture pixel covers whole device pixels as it is.
    if (!picture.isNull())
        painter.drawImage(target.topLeft(), picture, QRect(0, 0, w, h));
}

void GlyphRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QBrush background = palette().brush(backgroundRole());
    for (int i = 0; i < CellCount; ++i) {
        const QRect target = cellRect(i);
        if (event->region().intersects(target))
            paintPicture(painter, target, picture(i), background);
    }
}

bool GlyphRow::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const int index = cellAt(help->pos());
    if (index < 0 || cellToolTip(index).isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // Shown while the pointer stays on that cell; on the next one it is asked for again.
        QToolTip::showText(help->globalPos(), cellToolTip(index), this, cellRect(index));
    }
    return true;
}

void GlyphRow::mousePressEvent(QMouseEvent *event)
{
    const int index = cellAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftPressed = index;
    else if (event->button() == Qt::RightButton && index >= 0)
        Q_EMIT rightPressed(index, event->globalPosition().toPoint());
}

void GlyphRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int pressed = std::exchange(m_leftPressed, -1);
    if (pressed >= 0 && cellAt(event->position().toPoint()) == pressed)
        Q_EMIT clicked(pressed);
}
