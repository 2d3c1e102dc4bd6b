// SPDX-License-Identifier: MIT
#include "support/formfixture.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// What a screen reader learns of the main window: one banner object that carries the pass's text,
// no picture cells, and names for the fields and buttons that their captions do not give.
class TestAccessibility : public FormTest
{
    Q_OBJECT

private Q_SLOTS:
    void bannerStandsForTheCells();
    void descriptionChangesOncePerPass();
    void fieldsAndButtonsHaveNames_data();
    void fieldsAndButtonsHaveNames();
};

namespace {} // namespace

void TestAccessibility::bannerStandsForTheCells()
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(w);
    QVERIFY(window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Vantrel - Stopped"));
    QCOMPARE(window->role(), QAccessible::Window);
    QAccessibleInterface *banner = window->child(0);
    QVERIFY(banner);
    QCOMPARE(banner->object(), w->picVantrel);
    QCOMPARE(banner->text(QAccessible::Name), QStringLiteral("Banner"));
    QCOMPARE(banner->role(), QAccessible::Animation);
    QCOMPARE(banner->childCount(), 0);
    QCOMPARE(banner->parent()->object(), w);
    QCOMPARE(window->indexOfChild(banner), 0);
    QVERIFY(!banner->state().invisible);
    QCOMPARE(banner->rect(), QRect(w->mapToGlobal(QPoint()), QSize(400, 26)));
    // Nothing else stands in the row for a screen reader to find, no cell of it.
    for (int i = 1; i < window->childCount(); ++i)
        QVERIFY2(!window->child(i)->rect().intersects(banner->rect()),
                 qPrintable(window->child(i)->object()->objectName()));

    // Pointing at a cell finds the banner, in the full window and in the strip.
    const QPoint cellCentre = w->picVantrel->mapToGlobal(w->picVantrel->cellRect(7).center());
    QCOMPARE(window->childAt(cellCentre.x(), cellCentre.y()), banner);
    w->cmdShrink->click();
    QCOMPARE(window->childAt(cellCentre.x(), cellCentre.y()), banner);
    // The controls the strip leaves out are not there to be found.
    QVERIFY(window->childAt(w->mapToGlobal(w->cmdStart->geometry().center()).x(),
                            w->mapToGlobal(w->cmdStart->geometry().center()).y()) == nullptr);
}

void TestAccessibility::descriptionChangesOncePerPass()
{
    // The row announces each change to assistive technology as it tells this signal.
    QSignalSpy changes(w->picVantrel, &GlyphRow::textChanged);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w->picVantrel);
    QCOMPARE(iface->text(QAccessible::Description), QString());
    w->txtVantrel->setPlainText(QStringLiteral("AB /t"));

    w->cmdStart->click();
    QVERIFY(w->run().isRunning());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("AB 9:05 AM"));

    // Every frame of the pass but its last: nothing new to say.
    const int frames = w->run().banner().passFrames();
    for (int i = 1; i < frames; ++i)
        w->Timer1_Timer();
    QCOMPARE(w->run().banner().pass(), 1);
    QCOMPARE(changes.size(), 1);

    // The text typed while it runs is read at the next pass, and said then, once.
    w->txtVantrel->setPlainText(QStringLiteral("Next"));
    w->Timer1_Timer();
    QCOMPARE(w->run().banner().pass(), 2);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Next"));
    for (int i = 0; i < 5; ++i)
        w->Timer1_Timer();
    QCOMPARE(changes.size(), 2);

    // Stopped, the row still shows the last pass's frame, and says what it was.
    w->cmdStop->click();
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Next"));
}

void TestAccessibility::fieldsAndButtonsHaveNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("text file field") << "txtFile"
                                     << "File";
    QTest::newRow("picture folder field") << "txtPicPath"
                                          << "Picture Path";
    QTest::newRow("text file Browse") << "cmdBrowse"
                                      << "Browse for a text file";
    QTest::newRow("picture folder Browse") << "cmdBrowseP"
                                           << "Browse for a picture folder";
    QTest::newRow("text box, from its label") << "txtVantrel"
                                              << "Vantrel Text:";
}

void TestAccessibility::fieldsAndButtonsHaveNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QWidget *widget = w->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QVERIFY(QAccessible::queryAccessibleInterface(f->form.get())->indexOfChild(iface) >= 0);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
