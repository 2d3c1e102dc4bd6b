#include "glyphcell.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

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
    update();
}

void GlyphCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QBrush &background = palette().brush(backgroundRole());
    const QRect cell = rect();
    if (m_picture.isNull() || m_picture.hasAlphaChannel()) {
        painter.fillRect(cell, background);
    } else {
        // Only what the picture leaves uncovered: the strip right of it and the one below it.
        const int w = std::min(m_picture.width(), cell.width());
        const int h = std::min(m_picture.height(), cell.height());
        if (w < cell.width())
            painter.fillRect(QRect(w, 0, cell.width() - w, cell.height()), background);
        if (h < cell.height())
            painter.fillRect(QRect(0, h, w, cell.height() - h), background);
    }
    if (!m_picture.isNull())
        painter.drawImage(0, 0, m_picture);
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

void GlyphCellRow::pictureChanged(int cellIndex)
{
    m_cells[static_cast<std::size_t>(cellIndex)]->setPicture(picture(cellIndex));
}
