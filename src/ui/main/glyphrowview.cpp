// SPDX-License-Identifier: MIT
#include "ui/main/glyphrowview.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QPaintEvent>

#include <utility>

// Lays one widget over a row of sibling cells and draws their pictures from it. Events on the
// cells reach eventFilter(), which calls follow(); that measures the cells with strip() and either
// covers them or hides the view. A changed cell comes in through cellChanged() and is repainted
// soon after, or joins m_pending until releaseUpdates() paints the union. The view becomes a child
// of the first cell's parent, so the cells have to be in place before it is built.
GlyphRowView::GlyphRowView(const GlyphCellRow::Cells &cells)
    : QWidget(cells.front()->parentWidget())
{
    setObjectName(QStringLiteral("glyphRowView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt does not clear the area beforehand, so paintEvent has to cover it; that works because
    // strip() accepts no gaps.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        m_cells[i] = cells[i];
        cells[i]->m_view = this;
        cells[i]->installEventFilter(this);
    }
    follow();
}

void GlyphRowView::cellChanged(const GlyphCell *cell)
{
    // Cell geometry is in the parent's coordinates: with the view at x 10, a cell at x 42 is
    // painted at x 32.
    const QRect area = cell->geometry().translated(-pos());
    // One request a frame, not one a cell: asking costs more than repainting the cells in between.
    if (m_held > 0)
        m_pending |= area;
    else
        update(area);
}

void GlyphRowView::releaseUpdates()
{
    // An unmatched release is ignored, an inner one just lowers the count, and a frame without
    // changes paints nothing.
    if (m_held == 0 || --m_held > 0 || m_pending.isNull())
        return;
    // Painted now rather than asked for: a frame is one tick's whole work, and asking would wake
    // the event loop a second time for it.
    const QRect area = std::exchange(m_pending, QRect());
    repaint(area);
}

void GlyphRowView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    Q_EMIT textChanged(m_text);
}

void GlyphRowView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    for (const GlyphCell *cell : m_cells) {
        const QRect target = cell->geometry().translated(-pos());
        if (event->region().intersects(target))
            GlyphCell::paintPicture(painter, target, cell->m_picture,
                                    cell->palette().brush(cell->backgroundRole()));
    }
}

bool GlyphRowView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        follow();
        break;
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
        if (m_painting)
            cellChanged(static_cast<GlyphCell *>(watched));
        break;
    default:
        break;
    }
    // The filter just observes; the cell still handles its own event.
    return false;
}

QRect GlyphRowView::strip() const
{
    QRect united;
    for (const QPointer<GlyphCell> &cell : m_cells) {
        if (!cell || cell->parentWidget() != parentWidget() || cell->isHidden())
            return {};
        const QRect g = cell->geometry();
        // QRect::right() is the last column inside, so a cell at x 0 that is 32 wide ends at 31
        // and its neighbour must begin at 32.
        if (united.isNull())
            united = g;
        else if (g.top() != united.top() || g.height() != united.height() || g.left() != united.right() + 1)
            return {};
        else
            united |= g;
    }
    return united;
}

void GlyphRowView::follow()
{
    const QRect area = strip();
    const bool painting = !area.isEmpty();
    if (painting) {
        setGeometry(area);
        raise();
        show();
    } else {
        hide();
    }
    // Whoever draws the cells has just changed, so they are repainted once on the switch.
    if (painting != m_painting) {
        m_painting = painting;
        for (const QPointer<GlyphCell> &cell : m_cells) {
            if (cell)
                cell->update();
        }
    }
}
