// SPDX-License-Identifier: MIT
#pragma once

#include "ui/main/glyphcell.h"

#include <QPointer>
#include <QWidget>

#include <array>

// Paints the banner row's changed cells in one paint event, over the cells themselves.
//
// Why the twenty cells stay widgets: each is a control of its own that the user clicks, right-
// clicks and points at (its tool tip, its accessible object), and that the program and its tests
// address by name, picVantrel0 to picVantrel19. What twenty widgets cost is painting: twenty
// changed cells would open twenty painters in a frame. This view alone paints them, with one
// painter, and leaves everything else to the cells.
//
// It lies above the cells, lets the mouse through to them, and steps aside (the cells paint
// themselves again) whenever they stop forming one strip: moved apart, hidden, or given another
// parent.
class GlyphRowView : public QWidget
{
    Q_OBJECT

public:
    explicit GlyphRowView(const GlyphCellRow::Cells &cells);

    bool isPainting() const { return m_painting; }
    void cellChanged(const GlyphCell *cell);
    // Between these (they nest), changed cells are gathered and repainted together at the end of
    // the outermost.
    void holdUpdates() { ++m_held; }
    void releaseUpdates();

    // The text the row is showing, for assistive technology; announced when it changes.
    const QString &text() const { return m_text; }
    void setText(const QString &text);

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The strip the cells form, or an empty rectangle when they form none.
    QRect strip() const;
    void follow();

    std::array<QPointer<GlyphCell>, CellRow::CellCount> m_cells;
    bool m_painting = false;
    int m_held = 0;
    QRect m_pending; // the cells changed while updates are held
    QString m_text;
};
