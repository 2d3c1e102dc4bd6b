// SPDX-License-Identifier: MIT
#include "ui/main/glyphrow.h"

#include <QAccessible>
#include <QCache>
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
    , m_toolTips(std::size_t(cellCount()))
{
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    // The row paints every pixel itself, background included, with one painter: Qt neither fills
    // the background first nor opens a second painter to do it, which halves the cost of a frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect GlyphRow::cellArea(int index) const
{
    if (m_pitch > 0)
        return QRect(index * m_pitch, 0, m_pitch, height());
    const int cells = cellCount();
    const int left = index * width() / cells;
    const int right = (index + 1) * width() / cells;
    return QRect(left, 0, right - left, height());
}

qreal GlyphRow::logicalShift() const
{
    return m_shift / devicePixelRatioF();
}

QRect GlyphRow::cellRect(int index) const
{
    // Unshifted, as at every step of the design's motion, the area stands as it is.
    if (m_shift == 0)
        return m_pitch > 0 ? cellArea(index) & rect() : cellArea(index);
    return cellArea(index).translated(-qRound(logicalShift()), 0) & rect();
}

int GlyphRow::cellAt(const QPoint &pos) const
{
    if (pos.y() < 0 || pos.y() >= height() || pos.x() < 0 || pos.x() >= width())
        return -1;
    if (m_pitch > 0) {
        // Where the pointer is on the row as it is shown, shifted or not.
        const int index = (pos.x() + qRound(logicalShift())) / m_pitch;
        return index < cellCount() && cellRect(index).contains(pos) ? index : -1;
    }
    // The cell's left edge is the first at or left of pos; cellRect's rounding settles the rest.
    int index = m_pitch > 0 ? pos.x() / m_pitch : int(qint64(pos.x()) * cellCount() / std::max(1, width()));
    index = std::clamp(index, 0, cellCount() - 1);
    while (index > 0 && cellRect(index).left() > pos.x())
        --index;
    while (index < cellCount() - 1 && cellRect(index).right() < pos.x())
        ++index;
    return cellRect(index).contains(pos) ? index : -1;
}

void GlyphRow::setCellPitch(int pixels)
{
    if (pixels == m_pitch)
        return;
    m_pitch = std::max(0, pixels);
    update();
}

int GlyphRow::devicePitch() const
{
    const int logical = m_pitch > 0 ? m_pitch : width() / std::max(1, cellCount());
    return std::max(1, qRound(logical * devicePixelRatioF()));
}

void GlyphRow::setShift(int devicePixels)
{
    if (devicePixels == m_shift)
        return;
    m_shift = devicePixels;
    // The whole row moves: one area for the frame.
    if (m_held > 0)
        m_pending = rect();
    else
        update();
}

void GlyphRow::setZoom(int zoom)
{
    zoom = std::clamp(zoom, 1, 8);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    update();
}

void GlyphRow::cellCountChanged()
{
    m_toolTips.resize(std::size_t(cellCount()));
    m_leftPressed = -1;
    update();
    Q_EMIT cellsChanged(cellCount());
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

// What a picture looks like at a fractional scale, for one size on the device. Spreading picture
// pixels straight over the device grid gives them 1 or 2 device pixels by turns, so LED dots merge
// and their pitch varies; whole device pixels per picture pixel leave a gap around the glyph. So the
// picture is enlarged without smoothing by the next whole factor and then reduced to the device size
// by averaging areas: every picture pixel covers the same area, sharp inside and blended only along
// its edges.
QImage scaledPicture(const QImage &picture, QSize deviceSize)
{
    const int factor = std::max((deviceSize.width() + picture.width() - 1) / picture.width(),
                                (deviceSize.height() + picture.height() - 1) / picture.height());
    return picture.scaled(picture.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The scaled pictures of the glyphs last shown, so that a frame only copies pixels: a row shows the
// same few decoded pictures frame after frame, and scaling one costs about as much as a whole frame
// of copying them. The painting thread's alone, as painting is.
struct ScaledKey
{
    qint64 picture; // QImage::cacheKey(): a changed or new picture has a new one
    QSize shown;    // the part of the picture the cell shows
    QSize device;   // its size on the device

    bool operator==(const ScaledKey &) const = default;
};

size_t qHash(const ScaledKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.picture, key.shown.width(), key.shown.height(), key.device.width(),
                      key.device.height());
}

// In bytes: room for a few hundred glyphs at the fractional scales in use.
constexpr qsizetype ScaledCacheBytes = 8 * 1024 * 1024;

QImage cachedScaledPicture(const QImage &picture, QSize shown, QSize deviceSize)
{
    static QCache<ScaledKey, QImage> cache(ScaledCacheBytes);
    const ScaledKey key{picture.cacheKey(), shown, deviceSize};
    if (const QImage *scaled = cache.object(key))
        return *scaled;
    const QImage part = shown == picture.size() ? picture : picture.copy(QRect(QPoint(), shown));
    const QImage scaled = scaledPicture(part, deviceSize);
    cache.insert(key, new QImage(scaled), std::max<qsizetype>(1, scaled.sizeInBytes()));
    return scaled;
}

// The cell's edges are rounded to device pixels the same way on both sides of each boundary, so
// neighbouring cells touch without a seam, and the picture is scaled to the cell's rounded size.
void paintScaled(QPainter &painter, const QRect &target, const QImage &picture, const QBrush &background,
                 const QTransform &toDevice)
{
    const QRectF exact = toDevice.mapRect(QRectF(target));
    const QPoint topLeft(qRound(exact.left()), qRound(exact.top()));
    const QRect cell(topLeft, QPoint(qRound(exact.right()) - 1, qRound(exact.bottom()) - 1));
    if (cell.isEmpty())
        return;

    painter.save();
    // Device pixels from here on.
    painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());
    const QSize shown(std::min(picture.width(), target.width()), std::min(picture.height(), target.height()));
    const QSize device(qRound(qreal(shown.width()) * cell.width() / target.width()),
                       qRound(qreal(shown.height()) * cell.height() / target.height()));
    if (picture.isNull() || device.isEmpty()) {
        painter.fillRect(cell, background);
    } else {
        const QImage scaled = cachedScaledPicture(picture, shown, device);
        const QRect covered(cell.topLeft(), device);
        if (picture.hasAlphaChannel()) {
            painter.fillRect(cell, background);
        } else {
            // Only what the picture leaves uncovered, as at whole scales.
            if (covered.right() < cell.right())
                painter.fillRect(QRect(QPoint(covered.right() + 1, cell.top()), cell.bottomRight()),
                                 background);
            if (covered.bottom() < cell.bottom())
                painter.fillRect(
                    QRect(QPoint(cell.left(), covered.bottom() + 1), QPoint(covered.right(), cell.bottom())),
                    background);
        }
        painter.drawImage(covered.topLeft(), scaled);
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
    // Shifted, every cell is painted its shift to the left: the row's own edges cut the first and
    // the one coming in.
    const qreal shift = logicalShift();
    if (m_shift != 0) {
        painter.fillRect(event->rect(), background);
        painter.translate(-shift, 0);
    }
    // Zoomed, the pictures are painted at their natural size onto a painter that enlarges them
    // without smoothing, into the cell's area in picture pixels.
    if (m_zoom > 1)
        painter.scale(m_zoom, m_zoom);
    // Only the cells the event covers: a row a thousand cells wide repaints one of them alone.
    const QRect bounds = event->rect();
    const int first = std::max(0, cellAt(QPoint(std::max(0, bounds.left()), 0)));
    const int shown = qRound(shift);
    for (int i = first; i < cellCount(); ++i) {
        const QRect cell = cellArea(i);
        const QRect onRow = cell.translated(-shown, 0);
        if (onRow.left() > bounds.right())
            break;
        if (!event->region().intersects(onRow))
            continue;
        const QRect target = m_zoom == 1
                                 ? cell
                                 : QRect(QPoint(cell.left() / m_zoom, 0),
                                         QPoint((cell.right() + 1) / m_zoom - 1, height() / m_zoom - 1));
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
