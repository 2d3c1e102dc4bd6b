#pragma once

#include "picturerow.h"

#include <QImage>
#include <QWidget>

#include <array>

// One picture cell of the banner: shows its picture at natural size from the top-left corner,
// cut off at the cell's edges, on the system window colour.
class GlyphCell : public QWidget
{
    Q_OBJECT

public:
    explicit GlyphCell(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

Q_SIGNALS:
    void clicked();
    void rightPressed(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    bool m_leftPressed = false;
};

// The window's banner row: the glyph files that PictureRow reads, shown in the twenty cells.
class GlyphCellRow : public PictureRow
{
public:
    using Cells = std::array<GlyphCell *, CellCount>;
    explicit GlyphCellRow(const Cells &cells)
        : m_cells(cells)
    {}

protected:
    void pictureChanged(int cellIndex) override;

private:
    Cells m_cells;
};
