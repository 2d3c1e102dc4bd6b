// SPDX-License-Identifier: MIT
#include "ui/main/glyphcell.h"

#include "ui/main/glyphrowview.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

GlyphCell::GlyphCell(QWidget *parent)
    : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    // The cell paints every pixel itself, background included, with one painter: Qt neither fills
    // the background first nor opens a second painter to do it, which halves the cost of a frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GlyphCell::setPicture(const QImage &picture)
{
    m_picture = picture;
    if (m_view && m_view->isPainting())
        m_view->cellChanged(this);
    else
        update();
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

void GlyphCell::paintPicture(QPainter &painter, const QRect &target, const QImage &picture,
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

void GlyphCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPicture(painter, rect(), m_picture, palette().brush(backgroundRole()));
}

void GlyphCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    else if (event->button() == Qt::RightButton)
        Q_EMIT rightPressed(event->globalPosition().toPoint());
}

void GlyphCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_leftPressed)
        return;
    m_leftPressed = false;
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

GlyphCellRow::GlyphCellRow(const Cells &cells)
    : m_cells(cells)
{
    if (cells.front()->parentWidget())
        new GlyphRowView(cells);
}

// The cells a frame changes are handed to the row's view at its end, as one area to repaint; the
// view counts nested frames itself.
void GlyphCellRow::beginFrame()
{
    PictureRow::beginFrame();
    if (GlyphRowView *view = m_cells.front()->m_view)
        view->holdUpdates();
}

void GlyphCellRow::endFrame()
{
    PictureRow::endFrame();
    if (GlyphRowView *view = m_cells.front()->m_view)
        view->releaseUpdates();
}

void GlyphCellRow::pictureChanged(int cellIndex)
{
    m_cells[static_cast<std::size_t>(cellIndex)]->setPicture(picture(cellIndex));
}
