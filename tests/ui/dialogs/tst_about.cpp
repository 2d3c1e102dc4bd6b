// SPDX-License-Identifier: MIT
#include "support/modalanswerer.h"
#include "ui/dialogs/aboutbox.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

// Checks the About text on its own, and then as the modal box shows it. The callback in box() has
// to be in place before ShowAbout, because it copies what the box shows into locals and presses OK
// while that call runs. The comparisons come after the call and work on those copies.
class TestAbout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eightLines();
    void box();
};

void TestAbout::eightLines()
{
    const QString text = AboutText();
    // A carriage return would survive the split on the newline and stay hidden at the end of a
    // line, so it is ruled out first.
    QVERIFY(!text.contains(u'\r'));
    const QStringList lines = text.split(u'\n');
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], u"Vantrel "_s + QLatin1StringView(VANTREL_VERSION));
    QVERIFY(lines[1].isEmpty());
    QVERIFY(lines[2].contains(u"MIT"_s));
    QVERIFY(!lines[3].isEmpty());
    QVERIFY(lines[4].isEmpty());
    QCOMPARE(lines[5], u"Contact Me:"_s);
    QCOMPARE(lines[6], u"Email: vantrel@example.org"_s);
    QCOMPARE(lines[7], u"Website: https://vantrel.example.org"_s);
}

void TestAbout::box()
{
    QString title, text;
    // The starting values differ from the expected ones, so a callback that never met a message
    // box fails the comparisons below.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    qsizetype buttonCount = 0;
    int labelHeight = 0, lineSpacing = 0;
    const ModalAnswerer answerer([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        buttonCount = box->buttons().size();
        // QMessageBox gives its text label this object name. The label is measured now, while the
        // box is still open and laid out.
        if (auto *label = box->findChild<QLabel *>(u"qt_msgbox_label"_s)) {
            labelHeight = label->height();
            lineSpacing = label->fontMetrics().lineSpacing();
        }
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
    });
    ShowAbout(nullptr);

    QCOMPARE(title, u"About Vantrel"_s);
    QCOMPARE(text, AboutText());
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(buttonCount, 1);
    // Each of the eight lines, the empty ones too, takes a line of its own.
    QVERIFY2(labelHeight >= 8 * lineSpacing, qPrintable(u"%1 < 8 x %2"_s.arg(labelHeight).arg(lineSpacing)));
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
