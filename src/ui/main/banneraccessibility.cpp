// SPDX-License-Identifier: MIT
#include "ui/main/banneraccessibility.h"

#include "ui/main/glyphcell.h"
#include "ui/main/glyphrowview.h"
#include "ui/main/linecontrol.h"

#include <QAccessibleWidget>
#include <QCoreApplication>

namespace {

// The main window, listing its banner row first and none of the cells.
class WindowAccessible : public QAccessibleWidget
{
public:
    explicit WindowAccessible(QWidget *window)
        : QAccessibleWidget(window, QAccessible::Window)
    {}

    int childCount() const override { return int(children().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> list = children();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list[index])
                                                 : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(children().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Topmost first: the last created lies above the others.
        const QList<QWidget *> list = children();
        for (auto it = list.crbegin(); it != list.crend(); ++it) {
            QAccessibleInterface *child = QAccessible::queryAccessibleInterface(*it);
            if (child && !child->state().invisible && child->rect().contains(x, y))
                return child;
        }
        return nullptr;
    }

private:
    QList<QWidget *> children() const
    {
        QList<QWidget *> list;
        for (QObject *object : widget()->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || child->isWindow() || qobject_cast<GlyphCell *>(child))
                continue;
            if (qobject_cast<GlyphRowView *>(child))
                list.prepend(child);
            else
                list.append(child);
        }
        return list;
    }
};

// The banner row: an animation named "Banner", described by the text it shows.
class BannerAccessible : public QAccessibleWidget
{
public:
    explicit BannerAccessible(GlyphRowView *view)
        : QAccessibleWidget(view, QAccessible::Animation)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QCoreApplication::translate("BannerAccessibility", "Banner");
        if (t == QAccessible::Description)
            return static_cast<const GlyphRowView *>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("Form1"))
        return new WindowAccessible(widget);
    if (auto *view = qobject_cast<GlyphRowView *>(widget); view && className == QLatin1String("GlyphRowView"))
        return new BannerAccessible(view);
    // The window's drawn lines only separate its parts.
    if (className == QLatin1String("LineControl"))
        return new QAccessibleWidget(widget, QAccessible::Separator);
    return nullptr;
}

} // namespace

namespace BannerAccessibility {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void showPassText(QWidget *window, const QString &text)
{
    if (auto *view = window->findChild<GlyphRowView *>(QString(), Qt::FindDirectChildrenOnly))
        view->setText(text);
}

} // namespace BannerAccessibility
