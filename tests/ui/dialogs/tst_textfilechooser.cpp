// SPDX-License-Identifier: MIT
#include "support/modalanswerer.h"
#include "support/testfiles.h"
#include "ui/dialogs/textfilechooser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Null when no modal is active or when the active one is not a file dialog, such as a message box
// on top of it.
QFileDialog *openFileDialog()
{
    return qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
}

// What the dialog was set up with, read while it is open.
struct Setup
{
    QString title;
    QStringList nameFilters;
    QString defaultSuffix;
    // This default and the next differ from what setUpOnEachUse expects, so a Setup that was never
    // filled in fails there.
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
    QFileDialog::Options options;
};

// Runs a new chooser whose dialog is read and rejected by the answerer while chooseTextFile
// blocks. Without a file dialog the Setup comes back with its defaults.
Setup readSetupAndCancel()
{
    Setup setup;
    const ModalAnswerer answerer([&setup](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            // Filled by position, so the values must keep the order of Setup's members.
            setup = {dialog->windowTitle(), dialog->nameFilters(), dialog->defaultSuffix(),
                     dialog->fileMode(),    dialog->acceptMode(),  dialog->options()};
            dialog->reject();
        }
    });
    DialogTextFileChooser chooser;
    const std::optional<QString> chosen = chooser.chooseTextFile(nullptr);
    // Only logged, as a function that returns a value cannot use QVERIFY; cancelReturnsNothing
    // makes the real check.
    if (chosen)
        qWarning("cancelled dialog returned a path");
    return setup;
}

// The patterns of one "Description (pattern pattern ...)" filter entry.
QStringList patternsOf(const QString &filter)
{
    const qsizetype open = filter.indexOf(u'(');
    // The last closing parenthesis is taken. "Text Files (*.a *.b)" has its parentheses at 11 and
    // 19, so the seven characters from 12 are split into "*.a" and "*.b".
    const qsizetype close = filter.lastIndexOf(u')');
    // A missing parenthesis gives -1, so either one missing, or the two in the wrong order, yields
    // no patterns.
    if (open < 0 || close < open)
        return {};
    return filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

class TestTextFileChooser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void setUpOnEachUse();
    void filterMatchesAnyCase_data();
    void filterMatchesAnyCase();

    void okReturnsFullPath_data();
    void okReturnsFullPath();
    void typedNameSettlesSuffix_data();
    void typedNameSettlesSuffix();
    void cancelReturnsNothing();
    void missingFileIsRefused();

    void timersTickWhileOpen();

private:
    QString writeFile(const QString &name);
    QTemporaryDir m_dir;
    // Read from the real dialog once in initTestCase, then matched against names in
    // filterMatchesAnyCase.
    QStringList m_patterns;
};

void TestTextFileChooser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const Setup setup = readSetupAndCancel();
    // Has to pass before front() is called, which is not allowed on an empty list.
    QCOMPARE(setup.nameFilters.size(), 1);
    m_patterns = patternsOf(setup.nameFilters.front());
}

QString TestTextFileChooser::writeFile(const QString &name)
{
    return putFile(m_dir.filePath(name), "text");
}

void TestTextFileChooser::setUpOnEachUse()
{
    // Twice: nothing a user changes in one use carries over to the next.
    for (int use = 0; use < 2; ++use) {
        // Each pass makes its own chooser, so a setting that carried over would have to be kept
        // outside the object.
        const Setup setup = readSetupAndCancel();
        QCOMPARE(setup.title, u"Select Vantrel Text"_s);
        QCOMPARE(setup.nameFilters.size(), 1);
        QVERIFY2(setup.nameFilters.front().startsWith(u"Text Files ("_s),
                 qPrintable(setup.nameFilters.front()));
        // Upper case matters: it is the spelling appended to a typed name, as the rows for
        // okReturnsFullPath show.
        QCOMPARE(setup.defaultSuffix, u"TXT"_s);
        QCOMPARE(setup.fileMode, QFileDialog::ExistingFile);
        QCOMPARE(setup.acceptMode, QFileDialog::AcceptOpen);
        // Only the filter's description is shown; nothing is read-only, nothing forces Qt's dialog.
        QCOMPARE(setup.options, QFileDialog::Options(QFileDialog::HideNameFilterDetails));
    }
}

void TestTextFileChooser::filterMatchesAnyCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");

    QTest::newRow("upper case") << u"NOTES.TXT"_s << true;
    QTest::newRow("lower case") << u"notes.txt"_s << true;
    QTest::newRow("mixed case") << u"Notes.Txt"_s << true;
    QTest::newRow("other extension") << u"notes.doc"_s << false;
    // Refused because a wildcard has to match the whole name, not just a part of it.
    QTest::newRow("txt not last") << u"notes.txt.bak"_s << false;
    QTest::newRow("no dot") << u"notestxt"_s << false;
}

void TestTextFileChooser::filterMatchesAnyCase()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);

    // Matched case-sensitively, as GTK's dialog and the desktop portals match, so the pattern
    // itself has to cover every spelling (Qt's own dialog would ignore case anyway).
    bool matched = false;
    // One matching pattern is enough. With no patterns at all matched stays false, and the rows
    // that expect a listed name fail.
    for (const QString &pattern : std::as_const(m_patterns))
        matched =
            matched || QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive).match(name).hasMatch();
    QCOMPARE(matched, listed);
}

void TestTextFileChooser::okReturnsFullPath_data()
{
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<QString>("typed");

    QTest::newRow("lower case name") << u"notes.txt"_s << u"notes.txt"_s;
    QTest::newRow("upper case name") << u"LOUD.TXT"_s << u"LOUD.TXT"_s;
    // Only "readme" is typed, so the file is found by adding the default suffix in its upper-case
    // spelling.
    QTest::newRow("default suffix added") << u"readme.TXT"_s << u"readme"_s;
}

void TestTextFileChooser::okReturnsFullPath()
{
    QFETCH(QString, onDisk);
    QFETCH(QString, typed);
    const QString path = writeFile(onDisk);

    const ModalAnswerer answerer([this, typed](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            // The typed name is relative, so the dialog must be in the test's folder before it is
            // accepted.
            dialog->setDirectory(m_dir.path());
            // The object name that Qt's own widget dialog gives its name box.
            if (auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s))
                edit->setText(typed);
            // QFileDialog makes accept() protected, so it is called through QDialog, where it is
            // public.
            static_cast<QDialog *>(dialog)->accept(); // virtual: the file dialog checks the name
        }
    });
    DialogTextFileChooser chooser;
    const std::optional<QString> chosen = chooser.chooseTextFile(nullptr);
    QVERIFY(chosen);
    QCOMPARE(*chosen, QDir::toNativeSeparators(path));
}

// Each row lists what is on disk, what is typed and which file must come back. Together the rows
// set the order: the name as typed wins, then the default suffix's spelling, then any other
// spelling of that suffix. Folders are never returned.
void TestTextFileChooser::typedNameSettlesSuffix_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen"); // empty: refused, the dialog stays open

    // The typed name exists, so no suffix is added to it.
    QTest::newRow("exists as typed, no suffix")
        << QStringList{u"ticker"_s} << QStringList{} << u"ticker"_s << u"ticker"_s;
    QTest::newRow("lower-case suffix on disk")
        << QStringList{u"notes.txt"_s} << QStringList{} << u"notes"_s << u"notes.txt"_s;
    QTest::newRow("upper-case suffix on disk")
        << QStringList{u"notes.TXT"_s} << QStringList{} << u"notes"_s << u"notes.TXT"_s;
    QTest::newRow("mixed-case suffix on disk")
        << QStringList{u"Notes.Txt"_s} << QStringList{} << u"Notes"_s << u"Notes.Txt"_s;
    // Both files would fit, and the exact spelling of the default suffix decides. The row needs a
    // file system that keeps the two names apart.
    QTest::newRow("both cases: the default suffix's")
        << QStringList{u"notes.txt"_s, u"notes.TXT"_s} << QStringList{} << u"notes"_s << u"notes.TXT"_s;
    QTest::newRow("neither exists") << QStringList{u"other.txt"_s} << QStringList{} << u"notes"_s
                                    << QString();
    // Only the suffix is matched without regard to case.
    QTest::newRow("name in another case")
        << QStringList{u"NOTES.txt"_s} << QStringList{} << u"notes"_s << QString();
    // The suffixed name exists but is a folder, so there is no file to return.
    QTest::newRow("a folder named like the file")
        << QStringList{} << QStringList{u"notes.txt"_s} << u"notes"_s << QString();
    // A folder typed by name is opened, as ever, rather than passed over for a file beside it.
    QTest::newRow("a folder named as typed")
        << QStringList{u"notes.txt"_s} << QStringList{u"notes"_s} << u"notes"_s << QString();
}

void TestTextFileChooser::typedNameSettlesSuffix()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);

    // A folder for each row, so that a notes.txt left by another row cannot settle the name.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : std::as_const(files)) {
        QFile file(dir.filePath(name));
        // Opening for writing is enough to create the file; it stays empty and is closed at the
        // end of each pass.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    for (const QString &name : std::as_const(folders))
        QVERIFY(QDir(dir.path()).mkdir(name));

    bool stayedOpen = false;
    const ModalAnswerer answerer([&](QWidget *modal) {
        // Goes null if the dialog is deleted during accept(), which makes the check afterwards
        // possible.
        QPointer<QFileDialog> dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        dialog->setDirectory(dir.path());
        if (auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s))
            edit->setText(typed);
        // A refused name brings the dialog's own warning; dismiss it.
        const ModalAnswerer warning([](QWidget *box) {
            if (qobject_cast<QMessageBox *>(box))
                static_cast<QDialog *>(box)->reject();
        });
        // A warning blocks inside this call until it is dismissed, so the inner answerer has to
        // exist before it.
        static_cast<QDialog *>(dialog.data())->accept();
        // Still visible means the name was not taken, or a folder was opened instead. Rejecting
        // the dialog is then what lets chooseTextFile return.
        if (dialog && dialog->isVisible()) {
            stayedOpen = true;
            dialog->reject();
        }
    });
    DialogTextFileChooser chooser;
    const std::optional<QString> result = chooser.chooseTextFile(nullptr);
    if (chosen.isEmpty()) {
        QCOMPARE(result, std::nullopt);
        // No result alone would also fit a dialog that never appeared; this shows that one was up
        // and refused the name.
        QVERIFY(stayedOpen);
    } else {
        QCOMPARE(result, std::optional<QString>(QDir::toNativeSeparators(dir.filePath(chosen))));
    }
}

void TestTextFileChooser::cancelReturnsNothing()
{
    // The file exists and its name is typed in, so an empty result can only come from closing the
    // dialog, not from a refused name.
    writeFile(u"kept.txt"_s);
    const ModalAnswerer answerer([this](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            dialog->setDirectory(m_dir.path());
            if (auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s))
                edit->setText(u"kept.txt"_s);
            dialog->close(); // the close box, which cancels like the Cancel button
        }
    });
    DialogTextFileChooser chooser;
    QCOMPARE(chooser.chooseTextFile(nullptr), std::nullopt);
}

void TestTextFileChooser::missingFileIsRefused()
{
    bool warned = false;
    bool stayedOpen = false;
    const ModalAnswerer answerer([&](QWidget *modal) {
        QPointer<QFileDialog> dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        dialog->setDirectory(m_dir.path());
        if (auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s))
            edit->setText(u"absent.txt"_s);
        // The dialog answers a missing name with a warning of its own; dismiss it.
        const ModalAnswerer warning([&warned](QWidget *box) {
            if (qobject_cast<QMessageBox *>(box)) {
                warned = true;
                static_cast<QDialog *>(box)->reject();
            }
        });
        static_cast<QDialog *>(dialog.data())->accept();
        if (dialog) {
            // Read before the reject below, which would hide the dialog in any case.
            stayedOpen = dialog->isVisible();
            dialog->reject();
        }
    });
    DialogTextFileChooser chooser;
    QCOMPARE(chooser.chooseTextFile(nullptr), std::nullopt);
    // The two flags are separate rules: the user is told about the missing file, and can then
    // choose again in the same dialog.
    QVERIFY(warned);
    QVERIFY(stayedOpen);
}

void TestTextFileChooser::timersTickWhileOpen()
{
    // The banner's timer keeps running while the user picks a file.
    int ticks = 0;
    QTimer banner;
    banner.setInterval(1);
    connect(&banner, &QTimer::timeout, this, [&ticks] {
        // The fifth tick closes the dialog, so the test gets past chooseTextFile soon after the
        // timer has proved itself.
        if (++ticks == 5)
            if (QFileDialog *dialog = openFileDialog())
                dialog->reject();
    });
    // A fallback that closes the dialog after ten seconds, so that a banner timer that stands
    // still fails the test instead of hanging it.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, this, [] {
        if (QFileDialog *dialog = openFileDialog())
            dialog->reject();
    });
    // Both timers start before the blocking call. From then on they fire only if the open dialog
    // keeps events running.
    banner.start();
    giveUp.start(10000);

    DialogTextFileChooser chooser;
    chooser.chooseTextFile(nullptr);
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    // Still waiting means the fallback never fired, so the dialog was closed by the banner's fifth
    // tick.
    QVERIFY(giveUp.isActive());
}

QTEST_MAIN(TestTextFileChooser)
#include "tst_textfilechooser.moc"
