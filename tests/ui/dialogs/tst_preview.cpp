// SPDX-License-Identifier: MIT
#include "support/modalanswerer.h"
#include "support/testfiles.h"
#include "support/twipslayout.h"
#include "text/filechannel.h"
#include "ui/classic/captionfit.h"
#include "ui/classic/classicfont.h"
#include "ui/dialogs/frmpreview.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// What the open preview showed, read while it was open.
struct Seen
{
    bool shown = false;
    QString caption;
    QString text;
    bool readOnly = false;
    bool channelOpen = false;
    QRect geometry;
};

// Opens the preview through ShowPreview while an answerer waits for the modal, copies the dialog's
// state into seen and clicks OK, so that the call can return. If no modal comes up, seen keeps its
// defaults and shown stays false.
Seen previewAndClose(QWidget *owner, const QString &path)
{
    Seen seen;
    const ModalAnswerer answerer([&seen](QWidget *modal) {
        // Set before the cast, so a modal of any other kind counts as shown too, with the
        // remaining fields left at their defaults.
        seen.shown = true;
        if (auto *dialog = qobject_cast<frmPreview *>(modal)) {
            seen.caption = dialog->windowTitle();
            seen.text = dialog->txtPreview->toPlainText();
            seen.readOnly = dialog->txtPreview->isReadOnly();
            seen.channelOpen = FileChannel::one().isOpen();
            seen.geometry = dialog->frameGeometry();
            // The click comes last, so that everything above is read from a dialog that is still
            // open.
            dialog->cmdOK->click();
        }
    });
    ShowPreview(owner, path);
    return seen;
}

// Where a preview is asked for that has nothing to open: made in the test's folder.
using NothingThere = std::function<QString(const QTemporaryDir &dir)>;

} // namespace

// Lets QTest::addColumn and QFETCH carry the function as a test column. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(NothingThere)

class TestPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void showsRawText_data();
    void showsRawText();
    void enterCloses();
    void hugeFileIsCut_data();
    void hugeFileIsCut();
    void nothingToOpen_data();
    void nothingToOpen();
    void closesWhatWasOpen();

    void layout_data();
    void layout();
    void window();
    void centredOnOwner();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    // One folder for the whole run, deleted with its contents when the test object goes.
    QTemporaryDir m_dir;
};

void TestPreview::initTestCase()
{
    // When initTestCase fails, QtTest runs none of the other tests, so none of them works without
    // a folder.
    QVERIFY(m_dir.isValid());
}

QString TestPreview::writeFile(const QString &name, const QByteArray &bytes)
{
    return putFile(m_dir.filePath(name), bytes);
}

void TestPreview::showsRawText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("date token") << QByteArray("/d") << u"/d"_s;
    QTest::newRow("every token") << QByteArray("/n/t/d") << u"/n/t/d"_s;
    // Four bytes become three characters: the box gives its line ends back as a single line feed.
    QTest::newRow("two lines") << QByteArray("a\r\nb") << u"a\nb"_s;
    // A lone 0xE9 is not valid UTF-8, so it is expected as one single-byte character.
    QTest::newRow("8-bit character") << QByteArray("caf\xe9") << u"caf\u00e9"_s;
    // An empty file still opens a preview; only a file that cannot be opened shows none.
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("UTF-8") << QByteArray("J\xc3\xbcrgen \xf0\x9f\x8e\x8f/n") << u"J\u00fcrgen \U0001F38F/n"_s;
    // The three bytes of the mark are dropped and do not count as text.
    QTest::newRow("UTF-8 after a byte-order mark") << QByteArray("\xef\xbb\xbf\xc3\xa9") << u"\u00e9"_s;
    // As the file holds it: decomposed letters stay decomposed.
    QTest::newRow("decomposed") << QByteArray("e\xcc\x81") << u"e\u0301"_s;
    // One invalid byte turns the whole file to single-byte reading: C3 A9 comes out as two
    // characters, not as one accented letter.
    QTest::newRow("UTF-8 with one stray byte") << QByteArray("\xc3\xa9\xff") << u"\u00c3\u00a9\u00ff"_s;
}

void TestPreview::showsRawText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString path = writeFile(u"shown.txt"_s, bytes);

    const Seen seen = previewAndClose(nullptr, path);
    QVERIFY(seen.shown);
    // The caption carries the path just as it was passed in, not only the file's name.
    QCOMPARE(seen.caption, u"Preview of "_s + path);
    QCOMPARE(seen.text, shown);
    QVERIFY(seen.readOnly);
    // The file stays open while the dialog shows it and is closed once the dialog has gone.
    QVERIFY(seen.channelOpen);
    QVERIFY(!FileChannel::one().isOpen());
}

void TestPreview::enterCloses()
{
    bool closed = false;
    const ModalAnswerer answerer([&closed](QWidget *modal) {
        auto *dialog = qobject_cast<frmPreview *>(modal);
        if (!dialog)
            return;
        // The read-only box leaves Enter to the default button, wherever the focus is.
        QTest::keyClick(dialog->txtPreview, Qt::Key_Return);
        // keyClick delivers the key before it returns, so the dialog has already been hidden here
        // if Enter reached the button.
        closed = !dialog->isVisible();
    });
    ShowPreview(nullptr, writeFile(u"enter.txt"_s, "text"));
    QVERIFY(closed);
}

void TestPreview::hugeFileIsCut_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    const QByteArray line = QByteArray(79, 'x') + '\n';
    // The division drops less than one 80-byte line, so ten extra lines leave the file at least
    // nine lines past the limit.
    const QByteArray ascii = line.repeated(PreviewLimit / line.size() + 10);
    QTest::newRow("ASCII") << ascii << QString::fromLatin1(ascii.first(PreviewLimit));
    // Two bytes ahead of lines of two-byte letters put the bound inside one of them, which is left
    // out: what came before it is UTF-8 all the same.
    const QByteArray letters = "xx" + (QByteArray("\xc3\xa9").repeated(39) + '\n').repeated(13300);
    // Index PreviewLimit - 1 is the last byte kept. A lead byte there means its second byte is cut
    // off, which the row depends on; another limit could land elsewhere, as each line is 79 bytes
    // long.
    if (letters[PreviewLimit - 1] != '\xc3')
        qFatal("the bound does not fall inside a letter");
    QTest::newRow("UTF-8 broken off by the bound")
        << letters << QString::fromUtf8(letters.first(PreviewLimit - 1));
}

void TestPreview::hugeFileIsCut()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString path = writeFile(u"huge.txt"_s, bytes);

    const Seen seen = previewAndClose(nullptr, path);
    QVERIFY(seen.shown);
    // Compared first so that a wrong cut is reported as two numbers before the long texts are
    // compared.
    QCOMPARE(seen.text.size(), shown.size());
    QCOMPARE(seen.text, shown);
    QVERIFY(!FileChannel::one().isOpen());
}

void TestPreview::nothingToOpen_data()
{
    QTest::addColumn<NothingThere>("nothingThere");

    QTest::newRow("empty path") << NothingThere([](const QTemporaryDir &) { return QString(); });
    QTest::newRow("deleted file") << NothingThere([](const QTemporaryDir &dir) {
        const QString path = dir.filePath(u"deleted.txt"_s);
        QFile file(path);
        // remove() closes the file before deleting it. QVERIFY cannot be used here, since it
        // returns without a value and the lambda owes a QString.
        if (!file.open(QIODevice::WriteOnly) || file.write("gone") != 4 || !file.remove())
            qFatal("cannot write and delete test file");
        return path;
    });
    QTest::newRow("folder") << NothingThere([](const QTemporaryDir &dir) { return dir.path(); });
}

void TestPreview::nothingToOpen()
{
    QFETCH(NothingThere, nothingThere);
    // The rows hold only functions, so the file is made and deleted as its row runs.
    const QString path = nothingThere(m_dir);

    // Had a dialog opened, the answerer would have found it while it was up.
    const Seen seen = previewAndClose(nullptr, path);
    QVERIFY(!seen.shown);
    QVERIFY(!FileChannel::one().isOpen());
}

void TestPreview::closesWhatWasOpen()
{
    // Whatever another command left open is closed first, even when the preview then fails.
    FileChannel &channel = FileChannel::one();
    // The channel is one shared object, so opening it here puts it in the state ShowPreview will
    // meet.
    QVERIFY(channel.open(writeFile(u"left open.txt"_s, "x")));
    const Seen seen = previewAndClose(nullptr, m_dir.filePath(u"absent.txt"_s));
    QVERIFY(!seen.shown);
    QVERIFY(!channel.isOpen());
}

void TestPreview::layout_data()
{
    QTest::addColumn<TwipsRow>("control");

    // Left, top, width and height in twips. The box ends at 120 + 2532 = 2652, which leaves 108
    // above the button at 2760.
    QTest::newRow("txtPreview") << TwipsRow{u"txtPreview"_s, QRect(120, 120, 5772, 2532), QString(), {}};
    QTest::newRow("cmdOK") << TwipsRow{u"cmdOK"_s, QRect(2447, 2760, 1215, 375), u"&OK"_s,
                                       DesignFont(ButtonFont())};
}

void TestPreview::layout()
{
    QFETCH(TwipsRow, control);

    frmPreview dialog;
    checkTwipsRow(dialog, control);
}

void TestPreview::window()
{
    frmPreview dialog;
    // The bare caption, before ShowPreview has completed it with a path.
    QCOMPARE(dialog.windowTitle(), u"Preview of"_s);
    QCOMPARE(dialog.minimumSize(), QSize(Twips(6036), Twips(3192)));
    // Equal minimum and maximum sizes keep the user from resizing the dialog.
    QCOMPARE(dialog.maximumSize(), dialog.minimumSize());
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    // enterCloses depends on this: Enter in the read-only box goes to the default button.
    QVERIFY(dialog.cmdOK->isDefault());
}

void TestPreview::centredOnOwner()
{
    QWidget owner;
    owner.setGeometry(60, 80, 600, 400);
    owner.show();
    // The owner has to be on screen first, so that its frame is known when the dialog is placed.
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    const Seen seen = previewAndClose(&owner, writeFile(u"centred.txt"_s, "x"));
    QVERIFY(seen.shown);
    const QPoint offset = seen.geometry.center() - owner.frameGeometry().center();
    // Rounding can shift each centre by a pixel per axis: an offset of 1,1 adds up to 2 and
    // passes, while 2,1 fails.
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(u"%1,%2"_s.arg(offset.x()).arg(offset.y())));
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
