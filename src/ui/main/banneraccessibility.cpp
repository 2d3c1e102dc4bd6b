// SPDX-License-Identifier: MIT
#include "ui/main/banneraccessibility.h"

#include "ui/main/glyphrow.h"
#include "ui/main/linecontrol.h"

#include <QAccessibleWidget>
#include <QCoreApplication>

namespace {

// The banner row: an animation named "Banner", described by the text it shows.
class BannerAccessible : public QAccessibleWidget
{
public:
    explicit BannerAccessible(GlyphRow *row)
        : QAccessibleWidget(row, QAccessible::Animation)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QCoreApplication::translate("BannerAccessibility", "Banner");
        if (t == QAccessible::Description)
            return static_cast<const GlyphRow *>(widget())->text();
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
    // The main window as a window, not the client area a plain widget stands for. Its children are
    // listed in the order they were made, the banner row first.
    if (className == QLatin1String("Form1"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (auto *row = qobject_cast<GlyphRow *>(widget); row && className == QLatin1String("GlyphRow"))
        return new BannerAccessible(row);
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
    if (auto *row = window->findChild<GlyphRow *>(QString(), Qt::FindDirectChildrenOnly))
        row->setText(text);
}

} // namespace BannerAccessibility
