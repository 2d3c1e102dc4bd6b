#include "ui/main/glyphcell.h"

#include "ui/main/glyphrowview.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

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
    if (m_view && m_view->isPainting())
        m_view->cellChanged(this);
    else
        update();
}

void GlyphCell::paintPicture(QPainter &painter, const QRect &target, const QImage &picture,
                             const QBrush &background)
{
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
    // Natural size from the top-left corner; whatever lies past the target's edges is cut off.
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

void GlyphCellRow::pictureChanged(int cellIndex)
{
    m_cells[static_cast<std::size_t>(cellIndex)]->setPicture(picture(cellIndex));
}
