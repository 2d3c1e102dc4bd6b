// SPDX-License-Identifier: MIT
#include "ui/dialogs/dirlistbox.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Paints an entry the classic way: indented by its level, an open or closed folder icon from the
// style, and the highlight on the name alone rather than across the row.
class FolderDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const Layout layout = layOut(opt, index);
        const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();

        const bool enabled = opt.state & QStyle::State_Enabled;
        const QPalette::ColorGroup group = !enabled                             ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                                : QPalette::Inactive;
        const bool open = index.data(DirListBox::OpenRole).toBool();
        const QIcon icon = style->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon,
                                               nullptr, opt.widget);

        painter->save();
        icon.paint(painter, layout.icon, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        QPalette::ColorRole textRole = QPalette::Text;
        if (opt.state & QStyle::State_Selected) {
            painter->fillRect(layout.text, opt.palette.brush(group, QPalette::Highlight));
            textRole = QPalette::HighlightedText;
        }
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, textRole));
        painter->drawText(layout.text.adjusted(TextPadding, 0, -TextPadding, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, opt.text);
        painter->restore();

        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.rect = layout.text;
            // Styles draw the focus frame only for keyboard focus; a list always shows it.
            focus.state |= QStyle::State_KeyboardFocusChange;
            focus.backgroundColor = opt.palette.color(
                group, (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Base);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, opt.widget);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const Layout layout = layOut(opt, index);
        return {layout.text.right() + 1 + Margin - opt.rect.left(),
                std::max(layout.icon.height(), opt.fontMetrics.height() + 2) + 1};
    }

private:
    static constexpr int Margin = 2;
    static constexpr int Gap = 3;
    static constexpr int TextPadding = 2;

    struct Layout
    {
        QRect icon;
        QRect text;
    };

    static Layout layOut(const QStyleOptionViewItem &opt, const QModelIndex &index)
    {
        const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        const int iconSize = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, opt.widget);
        // Half an icon per level: each folder's icon starts under the middle of its parent's.
        const int indent = index.data(DirListBox::LevelRole).toInt() * (iconSize / 2);
        const int rowHeight = std::max(iconSize, opt.fontMetrics.height() + 2) + 1;
        const int top = opt.rect.top() + (std::max(opt.rect.height(), rowHeight) - rowHeight) / 2;

        Layout layout;
        layout.icon =
            QRect(opt.rect.left() + Margin + indent, top + (rowHeight - iconSize) / 2, iconSize, iconSize);
        layout.text = QRect(layout.icon.right() + 1 + Gap, top,
                            opt.fontMetrics.horizontalAdvance(opt.text) + 2 * TextPadding, rowHeight);
        return layout;
    }
};

} // namespace

DirListBox::DirListBox(QWidget *parent)
    : QListWidget(parent)
{
    setItemDelegate(new FolderDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    const QString current = QDir::currentPath();
    m_path = QFileInfo(current).isDir() ? QDir::cleanPath(current) : QDir::rootPath();
    fill();
}

void DirListBox::setPath(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        openFolder(QDir::cleanPath(info.absoluteFilePath()));
}

void DirListBox::openFolder(const QString &folder)
{
    // A folder deleted since it was listed is not opened; the listing is brought up to date.
    if (!QFileInfo(folder).isDir()) {
        fill();
        return;
    }
    const bool changed = folder != m_path;
    m_path = folder;
    fill();
    if (changed)
        Q_EMIT pathChanged(m_path);
}

void DirListBox::fill()
{
    QStringList chain;
    QDir dir(m_path);
    do {
        chain.prepend(dir.absolutePath());
    } while (dir.cdUp());

    clear();
    for (int level = 0; level < chain.size(); ++level) {
        const QString &folder = chain.at(level);
        // The topmost entry names the whole root: "/", "C:\", "\\server\share".
        addEntry(folder, level == 0 ? QDir::toNativeSeparators(folder) : QFileInfo(folder).fileName(), level,
                 true);
    }
    QListWidgetItem *open = item(count() - 1);

    // An unreadable folder lists nothing, which is just what it shows: no sub-folders.
    const QDir openDir(m_path);
    QStringList children;
    m_fileNames.clear();
    QDirIterator it(m_path, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        (entry.isDir() ? children : m_fileNames).append(entry.fileName());
    }
    QCollator byName;
    byName.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(children.begin(), children.end(), byName);
    for (const QString &name : children)
        addEntry(openDir.filePath(name), name, int(chain.size()), false);

    setCurrentItem(open);
    m_scrollPending = !isVisible();
    if (!m_scrollPending)
        scrollToOpenFolder();
}

void DirListBox::scrollToOpenFolder()
{
    // The chain to the open folder stays in view where it fits; deeper down, the open folder goes
    // to the top so that its sub-folders show below it.
    QListWidgetItem *open = currentItem();
    scrollToTop();
    if (open && visualItemRect(open).bottom() >= viewport()->height())
        scrollToItem(open, QAbstractItemView::PositionAtTop);
}

void DirListBox::showEvent(QShowEvent *event)
{
    QListWidget::showEvent(event);
    if (m_scrollPending) {
        m_scrollPending = false;
        scrollToOpenFolder();
    }
}

void DirListBox::addEntry(const QString &folder, const QString &label, int level, bool open)
{
    auto *entry = new QListWidgetItem(label, this);
    entry->setData(PathRole, folder);
    entry->setData(LevelRole, level);
    entry->setData(OpenRole, open);
}

void DirListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidgetItem *entry = itemAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !entry) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    openFolder(entry->data(PathRole).toString());
}

void DirListBox::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QListWidgetItem *entry = currentItem();
    if (!enter || !entry) {
        QListWidget::keyPressEvent(event);
        return;
    }
    // Enter on a highlighted folder opens it; on the open folder itself it is left to the dialog,
    // so that a second Enter confirms the choice through the default button.
    const QString folder = entry->data(PathRole).toString();
    if (folder == m_path) {
        event->ignore();
        return;
    }
    event->accept();
    openFolder(folder);
}
