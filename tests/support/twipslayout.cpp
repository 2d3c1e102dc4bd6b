// SPDX-License-Identifier: MIT
#include "support/twipslayout.h"

#include "ui/classic/classicfont.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

// Checks a control against one row of a layout table: geometry, text, and font if the row sets
// one. The macros return from compare() at the first failure, so the null check guards the lines
// after it, and checkTwipsRow has to ask Qt Test for the outcome.
void compare(const QWidget *control, const TwipsRow &row)
{
    QVERIFY2(control, qPrintable(QStringLiteral("no control named ") + row.name));
    const QRect &t = row.twips;
    QCOMPARE(control->geometry(), TwipsRect(t.x(), t.y(), t.width(), t.height()));
    QCOMPARE(shownText(*control), row.caption);
    if (row.font)
        QCOMPARE(control->font(), *row.font);
}

} // namespace

QString shownText(const QWidget &control)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(&control))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(&control))
        return l->text();
    if (auto *e = qobject_cast<const QLineEdit *>(&control))
        return e->text();
    if (auto *p = qobject_cast<const QPlainTextEdit *>(&control))
        return p->toPlainText();
    if (auto *c = qobject_cast<const QComboBox *>(&control))
        return c->currentText();
    // Other widgets give a null string, which equals an empty caption.
    return {};
}

QWidget *checkTwipsRow(const QWidget &parent, const TwipsRow &row)
{
    auto *control = parent.findChild<QWidget *>(row.name);
    compare(control, row);
    // The flag covers the whole running test, so an earlier failure gives nullptr too.
    return QTest::currentTestFailed() ? nullptr : control;
}
