// SPDX-License-Identifier: MIT
#pragma once

#include "banner/picturerow.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class QBrush;
class QImage;
class QPainter;

// The window's banner row: the glyph files that PictureRow reads, shown in its cells (twenty unless
// told otherwise) side by side. Each cell shows its picture at natural size from its top-left corner, cut off
// at the cell's edges, on the window colour. One widget for the whole row, so that the cells a frame changes
// are painted with one painter in one paint event; what the user clicks and points at is told by the cell's
// index, 0 to cellCount() - 1 from the left.
class GlyphRow : public QWidget, public PictureRow
{
    Q_OBJECT

public:
    explicit GlyphRow(QWidget *parent = nullptr);

    // The cell's area in the row's coordinates: the row's width shared out among the cells as
    // evenly as whole pixels allow, the row's full height; with a pitch, that many pixels a cell
    // from the left, the last cut off where the row ends.
    QRect cellRect(int index) const;
    void setCellPitch(int pixels);
    int devicePitch() const override;
    // Shown shifted left by this many device pixels, the cells' areas with them.
    void setShift(int devicePixels) override;
    int shift() const { return m_shift; }
    // The cell at pos (in the row's coordinates), or -1 when pos lies in none.
    int cellAt(const QPoint &pos) const;

    // How many times their natural size the pictures are shown, each picture pixel a square of
    // zoom by zoom pixels: 1 to 8. Whoever lays the row out makes it zoom times larger.
    int zoom() const { return m_zoom; }
    void setZoom(int zoom);

    // What the pointer resting on a cell shows; nothing while empty.
    const QString &cellToolTip(int index) const;
    void setCellToolTip(int index, const QString &tip);

    // The text the row is showing, for assistive technology; announced when it changes.
    const QString &text() const { return m_text; }
    void setText(const QString &text);

    // Between these (they nest), changed cells are gathered and painted together at the end of the
    // outermost.
    void beginFrame() override;
    void endFrame() override;

    // Paints a cell's picture into target as the row shows it, the background included. At a
    // fractional scale factor the picture keeps its logical size, every picture pixel covering the
    // same area of device pixels, and a picture the cell's size fills the cell to its edges.
    static void paintPicture(QPainter &painter, const QRect &target, const QImage &picture,
                             const QBrush &background);

Q_SIGNALS:
    // The left button pressed and released on the same cell.
    void clicked(int index);
    // The right button pressed on a cell.
    void rightPressed(int index, const QPoint &globalPos);
    void textChanged(const QString &text);
    // The row took another number of cells: whoever lays it out gives it its new width.
    void cellsChanged(int cells);

protected:
    void pictureChanged(int cellIndex) override;
    void cellCountChanged() override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::vector<QString> m_toolTips;
    QString m_text;
    int m_zoom = 1;
    // The cell's place on the row before any shift, not cut off at the row's edge.
    QRect cellArea(int index) const;
    qreal logicalShift() const;

    int m_pitch = 0;        // 0: the width shared out
    int m_shift = 0;        // device pixels
    int m_leftPressed = -1; // the cell the left button went down on, or -1
    int m_held = 0;         // frames begun and not yet ended
    QRect m_pending;        // the cells changed while the frame lasts
};
