#include "glyphcell.h"

#include <QMouseEvent>
#include <QPainter>

GlyphCell::GlyphCell(QWidget *parent)
    : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    setAutoFillBackground(true);
    // The picture covers what it covers; the rest is background, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void GlyphCell::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void GlyphCell::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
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
