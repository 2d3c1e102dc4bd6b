#include "ui/main/glyphcell.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

// Paints a strip of touching cells in one paint event, over the cells themselves: twenty
// changed cells cost one painter instead of twenty. It lies above the cells, lets the mouse
// through to them, and steps aside (the cells paint themselves again) whenever they stop
// forming one strip: moved apart, hidden, or given another parent.
class GlyphRowView : public QWidget
{
public:
    explicit GlyphRowView(const GlyphCellRow::Cells &cells)
        : QWidget(cells.front()->parentWidget())
    {
        setObjectName(QStringLiteral("glyphRowView"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            m_cells[i] = cells[i];
            cells[i]->m_view = this;
            cells[i]->installEventFilter(this);
        }
        follow();
    }

    bool isPainting() const { return m_painting; }
    void cellChanged(const GlyphCell *cell) { update(cell->geometry().translated(-pos())); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        for (const GlyphCell *cell : m_cells) {
            const QRect target = cell->geometry().translated(-pos());
            if (event->region().intersects(target))
                GlyphCell::paintPicture(painter, target, cell->m_picture,
                                        cell->palette().brush(cell->backgroundRole()));
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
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
        return false;
    }

private:
    // The strip the cells form, or an empty rectangle when they form none.
    QRect strip() const
    {
        QRect united;
        for (const QPointer<GlyphCell> &cell : m_cells) {
            if (!cell || cell->parentWidget() != parentWidget() || cell->isHidden())
                return {};
            const QRect g = cell->geometry();
            if (united.isNull())
                united = g;
            else if (g.top() != united.top() || g.height() != united.height() ||
                     g.left() != united.right() + 1)
                return {};
            else
                united |= g;
        }
        return united;
    }

    void follow()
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
        if (painting != m_painting) {
            m_painting = painting;
            for (const QPointer<GlyphCell> &cell : m_cells) {
                if (cell)
                    cell->update();
            }
        }
    }

    std::array<QPointer<GlyphCell>, CellRow::CellCount> m_cells;
    bool m_painting = false;
};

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
