// SPDX-License-Identifier: MIT
#pragma once

#include "banner/picturerow.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>

class GlyphRowView;

// One picture cell of the banner: shows its picture at natural size from the top-left corner,
// cut off at the cell's edges, on the system window colour.
class GlyphCell : public QWidget
{
    Q_OBJECT

public:
    explicit GlyphCell(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

    // Paints a cell's picture into target as a cell shows it, the background included.
    static void paintPicture(QPainter &painter, const QRect &target, const QImage &picture,
                             const QBrush &background);

Q_SIGNALS:
    void clicked();
    void rightPressed(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend class GlyphRowView;
    friend class GlyphCellRow;

    QImage m_picture;
    QPointer<GlyphRowView> m_view; // paints this cell while the row's cells tile it
    bool m_leftPressed = false;
};

// The window's banner row: the glyph files that PictureRow reads, shown in the twenty cells.
// While the cells stand side by side as one strip, the row paints them all in one paint event
// instead of twenty; the cells stay what the user clicks and points at.
class GlyphCellRow : public PictureRow
{
public:
    using Cells = std::array<GlyphCell *, CellCount>;
    explicit GlyphCellRow(const Cells &cells);

    void beginFrame() override;
    void endFrame() override;

protected:
    void pictureChanged(int cellIndex) override;

private:
    Cells m_cells;
};
