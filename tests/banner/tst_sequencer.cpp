// SPDX-License-Identifier: MIT
#include "banner/banner.h"
#include "banner/picturerow.h"
#include "support/fakerow.h"
#include "support/glyphfolder.h"
#include "text/preparetext.h"

#include <QTimer>
#include <QtTest>

namespace {

// Drives the sequencer as the window does, with a text source that hands out one text per pass
// (the last one repeats) and a row that records what each cell shows.
struct Harness
{
    explicit Harness(QStringList passTexts, int cells = CellRow::CellCount)
        : texts(std::move(passTexts))
        , row(cells)
        , banner(
              state, row, [] { return QStringLiteral("/g/"); }, [this] { return prepare(); })
    {}

    // Called by Start() and again by Tick() when a pass ends, so the count of successful calls
    // tells which pass is running. With two texts the calls yield indexes 0, 1, 1 and so on. A
    // failure changes neither the text nor the count, and failures go on until the test clears the
    // flag.
    bool prepare()
    {
        if (failNextPrepare)
            return false;
        state.vantreltext = texts.at(qMin(prepared, texts.size() - 1));
        ++prepared;
        return true;
    }

    void start() { QCOMPARE(banner.Start(), Banner::StartResult::Started); }

    // Ticks until the pass restarts and returns its frames, checking the invariants on the way.
    QStringList runPass()
    {
        QStringList frames;
        const int passes = prepared;
        tickCalls.clear();
        while (prepared == passes && frames.size() < 80000) {
            const int rowFrames = row.frames;
            row.calls.clear();
            banner.Tick();
            tickCalls.append(row.calls);
            // The row may let one read of a file stand for the whole frame only if it knows where
            // each frame begins and ends.
            if (row.frames != rowFrames + 1 || row.frameDepth != 0 || row.loadsOutsideFrames != 0)
                qFatal("a tick was not exactly one frame of the row");
            frames.append(row.text());
            if (state.mode < BannerState::Entering || state.mode > BannerState::Leaving)
                qFatal("mode left the running range");
        }
        if (row.outOfRange != 0)
            qFatal("a cell outside the row was drawn");
        return frames;
    }

    QStringList texts;
    QList<QStringList> tickCalls; // the row's calls at each tick of the last pass run
    int prepared = 0;
    bool failNextPrepare = false;
    BannerState state;
    FakeRow row;
    Banner banner;
};

QString spaces(int n)
{
    return QString(n, u' ');
}

// Consecutive UTF-16 units, so letters(u'A', 25) runs from A to Y. Distinct characters let a frame
// show exactly which part of the text is visible.
QString letters(char16_t from, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(char16_t(from + i));
    return s;
}

// The row of n cells with the text's first character at cell index offset (left of the row when
// negative): the picture a smoothly sliding text makes at each whole cell.
QString slid(const QString &text, int n, int offset)
{
    QString row(n, u' ');
    for (int i = 0; i < n; ++i) {
        const int c = i - offset;
        if (c >= 0 && c < text.size())
            row[i] = text.at(c);
    }
    return row;
}

// The calls that blank cells first..last (indices), in order, as FakeRow records them.
QStringList blanks(int first, int last)
{
    QStringList calls;
    for (int i = first; i <= last; ++i)
        calls.append(QString::number(i) + u'.');
    return calls;
}

// The calls that draw the characters of shown (a '.' the blank glyph) from cell index first on.
QStringList draws(int first, const QString &shown)
{
    QStringList calls;
    for (int i = 0; i < shown.size(); ++i)
        calls.append(QString::number(first + i) + shown.at(i));
    return calls;
}

} // namespace

class TestSequencer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shortWorkedExample();
    void longWorkedExample();
    void charactersBeyondTheBasicPlaneTakeOneCell();
    void framesPerPass_data();
    void framesPerPass();
    void aPassSlidesTheTextAcrossRowsOfAnyWidth_data();
    void aPassSlidesTheTextAcrossRowsOfAnyWidth();
    void aRowOfAnotherWidthIsTakenAtTheNextPass();
    void twentyCharactersRepeatTheCrossingFrame();
    void nineteenCharactersAreShort();
    void stepsMakeTheirCallsInOrder_data();
    void stepsMakeTheirCallsInOrder();
    void aPassOfTheOtherFamilyBeginsAsStartBeginsIt_data();
    void aPassOfTheOtherFamilyBeginsAsStartBeginsIt();
    void aNewTextOfTheSameLengthShowsItsOwnCharacters_data();
    void aNewTextOfTheSameLengthShowsItsOwnCharacters();
    void failedRestartAsksTheOwnerToStop();
    void startEntersFromTheTextsOwnPosition_data();
    void startEntersFromTheTextsOwnPosition();
    void failedStartsLeaveTheOwnerToStop();
    void stoppedModeDrawsNothing();
    void longestTextKeepsTheCounterInRange();
    void realTimerDrivesAPassThroughRealFiles();
};

// With 5 characters, frame k puts the A in cell 19 - k, counting from 0, until frame 19 has it in
// cell 0. After that one character drops off on the left per frame, so E stands alone in frame 23,
// giving 5 + 19 = 24 frames.
void TestSequencer::shortWorkedExample()
{
    Harness h({QStringLiteral("ABCDE")});
    h.start();
    const QStringList frames = h.runPass();
    QCOMPARE(frames.size(), 24);
    QCOMPARE(frames[0], spaces(19) + QStringLiteral("A"));
    QCOMPARE(frames[1], spaces(18) + QStringLiteral("AB"));
    QCOMPARE(frames[4], spaces(15) + QStringLiteral("ABCDE"));
    // The cell behind the text has to be blanked on each step, or the E would leave a trail.
    QCOMPARE(frames[5], spaces(14) + QStringLiteral("ABCDE") + spaces(1));
    QCOMPARE(frames[19], QStringLiteral("ABCDE") + spaces(15));
    QCOMPARE(frames[20], QStringLiteral("BCDE") + spaces(16));
    QCOMPARE(frames[23], QStringLiteral("E") + spaces(19));
    // The restart happened inside the tick that drew frame 23: the state already belongs to the
    // next pass while the row still shows the E. The next tick must clear that E as it brings in
    // the A.
    QCOMPARE(h.state.mode, BannerState::Entering);
    QCOMPARE(h.state.position, 0);
    h.banner.Tick();
    QCOMPARE(h.row.text(), spaces(19) + QStringLiteral("A"));
}

// 25 characters take 20 frames to fill the row, 25 - 20 = 5 to bring in the rest, and 20 to leave,
// which makes 45. Unlike a short text, a long one leaves until the row is empty.
void TestSequencer::longWorkedExample()
{
    const QString text = letters(u'A', 25);
    Harness h({text});
    h.start();
    QCOMPARE(h.state.position, 20);
    const QStringList frames = h.runPass();
    QCOMPARE(frames.size(), 45);
    QCOMPARE(frames[0], spaces(19) + QStringLiteral("A"));
    QCOMPARE(frames[19], text.left(20));
    QCOMPARE(frames[20], text.mid(1, 20));
    QCOMPARE(frames[24], text.mid(5, 20));
    QCOMPARE(frames[25], text.mid(6) + spaces(1));
    QCOMPARE(frames[43], QStringLiteral("Y") + spaces(19));
    QCOMPARE(frames[44], spaces(20));
    QCOMPARE(h.state.position, 20);
}

void TestSequencer::charactersBeyondTheBasicPlaneTakeOneCell()
{
    // Each emoji is two UTF-16 units and one character: one cell, one step.
    const QString smile = QStringLiteral("\U0001F600");
    Harness shortText({QStringLiteral("A") + smile + QStringLiteral("B")});
    shortText.start();
    // Counting UTF-16 units would give 4 + 19 frames here, since the emoji takes two of them.
    QCOMPARE(shortText.banner.passFrames(), 3 + 19);
    const QStringList frames = shortText.runPass();
    QCOMPARE(frames.size(), 3 + 19);
    QCOMPARE(frames[0], spaces(19) + QStringLiteral("A"));
    QCOMPARE(frames[1], spaces(18) + QStringLiteral("A") + smile);
    QCOMPARE(frames[2], spaces(17) + QStringLiteral("A") + smile + QStringLiteral("B"));
    QCOMPARE(frames[19], QStringLiteral("A") + smile + QStringLiteral("B") + spaces(17));
    QCOMPARE(frames.last(), QStringLiteral("B") + spaces(19));

    // Twenty emoji and two letters: a long text of 22 characters, though 42 units.
    QString text;
    for (int i = 0; i < 20; ++i)
        text += smile;
    text += QStringLiteral("XY");
    Harness longText({text});
    longText.start();
    QCOMPARE(longText.state.position, 20);
    QCOMPARE(longText.banner.passFrames(), 20 + 2 + 20);
    const QStringList longFrames = longText.runPass();
    QCOMPARE(longFrames.size(), 20 + 2 + 20);
    QString full;
    for (int i = 0; i < 20; ++i)
        full += smile;
    QCOMPARE(longFrames[19], full);
    // Frame 21 has moved two characters past the full row. Two emoji are four units, hence mid(4);
    // the 18 that are left and XY fill the 20 cells.
    QCOMPARE(longFrames[21], full.mid(4) + QStringLiteral("XY"));
    QCOMPARE(longFrames.last(), spaces(20));
}

// The counts fit three phases of at least one frame each. Below 20 characters they are L, 20 - L
// and L - 1 frames, so 5 gives 5 + 15 + 4 = 24. From 20 up they are 20, L - 20 and 20. The minimum
// of one shows at the edges: 0 gives 1 + 20 + 1 = 22, 1 gives 1 + 19 + 1 = 21, and 20 gives 20 + 1
// + 20 = 41. Lengths 0 and 1 therefore end on an empty row.
void TestSequencer::framesPerPass_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("frames");
    QTest::newRow("empty") << 0 << 22;
    QTest::newRow("one") << 1 << 21;
    QTest::newRow("two") << 2 << 21;
    QTest::newRow("five") << 5 << 24;
    QTest::newRow("nineteen") << 19 << 38;
    QTest::newRow("twenty") << 20 << 41;
    QTest::newRow("twenty-one") << 21 << 41;
    QTest::newRow("twenty-five") << 25 << 45;
    QTest::newRow("one hundred") << 100 << 120;
}

void TestSequencer::framesPerPass()
{
    QFETCH(int, length);
    QFETCH(int, frames);
    Harness h({QString(length, u'x')});
    h.start();
    // The engine's own count, as it reports the pass to whoever waits for its end.
    QCOMPARE(h.banner.pass(), 1);
    QCOMPARE(h.banner.passFrames(), frames);
    // Two passes: the second must match the first, starting from the row the first left.
    const QStringList first = h.runPass();
    QCOMPARE(first.size(), frames);
    // The last tick has already begun the second pass, but no frame of that pass has been drawn
    // yet.
    QCOMPARE(h.banner.pass(), 2);
    QCOMPARE(h.banner.framesShown(), 0);
    // Long passes end on an empty row; short ones on their last character in cell 1.
    QCOMPARE(first.last(), length >= 2 && length < 20 ? QStringLiteral("x") + spaces(19) : spaces(20));
    QCOMPARE(h.runPass(), first);
}

void TestSequencer::aPassSlidesTheTextAcrossRowsOfAnyWidth_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("length");
    for (const int n : {1, 5, 20, 57}) {
        for (const int length : {0, 1, 2, n - 1, n, n + 1, n + 7, 3 * n}) {
            if (length >= 0)
                QTest::addRow("%d cells, %d characters", n, length) << n << length;
        }
    }
}

// Whatever the row's width, a pass is the text sliding in from the right edge one cell a frame
// until it has left at the left, its first frame showing its first character in the last cell.
// Only a text exactly as long as the row shows one frame twice (where its crossing ends).
void TestSequencer::aPassSlidesTheTextAcrossRowsOfAnyWidth()
{
    QFETCH(int, cells);
    QFETCH(int, length);
    const QString alphabet = letters(u'A', 26) + letters(u'a', 26) + letters(u'0', 10);
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet.at(i % alphabet.size());
    QStringList expected;
    // A short text leaves with its last frame on its last character; a long one on a blank row.
    const int lastOffset = length == 0 ? -1 : length < cells && length >= 2 ? -(length - 1) : -length;
    for (int offset = cells - 1; offset >= lastOffset; --offset) {
        expected.append(slid(text, cells, offset));
        if (length == cells && offset == -1)
            expected.append(expected.constLast());
    }
    if (length == 0)
        expected.append(slid(text, cells, 0));

    Harness h({text}, cells);
    h.start();
    QCOMPARE(h.banner.cells(), cells);
    QCOMPARE(int(h.state.position), length >= cells ? cells : 0);
    QCOMPARE(h.banner.passFrames(), int(expected.size()));
    QCOMPARE(h.runPass(), expected);
    QCOMPARE(h.runPass(), expected);
}

void TestSequencer::aRowOfAnotherWidthIsTakenAtTheNextPass()
{
    const QString text = letters(u'A', 7);
    Harness h({text}, 20);
    h.start();
    h.banner.Tick();
    h.banner.setCellCount(5);
    // The pass under way keeps its width; the next is over five cells, in which the text is long.
    QCOMPARE(h.runPass().size() + 1, 7 + 13 + 6);
    QCOMPARE(h.banner.cells(), 5);
    QCOMPARE(h.row.cellCount(), 5);
    QCOMPARE(int(h.state.position), 5);
    Harness fresh({text}, 5);
    fresh.start();
    QCOMPARE(h.runPass(), fresh.runPass());
    QCOMPARE(h.row.outOfRange, 0);
    // Rows hold from one cell to a thousand.
    h.banner.setCellCount(0);
    h.runPass();
    QCOMPARE(h.banner.cells(), 1);
    h.banner.setCellCount(100000);
    h.runPass();
    QCOMPARE(h.banner.cells(), int(CellRow::MaxCellCount));
}

// 20 characters fill the row exactly, so nothing is left to bring in, yet the crossing phase still
// takes one frame. It shows the text moved on by one, which is also what the first leaving frame
// shows.
void TestSequencer::twentyCharactersRepeatTheCrossingFrame()
{
    Harness h({letters(u'A', 20)});
    h.start();
    const QStringList frames = h.runPass();
    QCOMPARE(frames[20], letters(u'B', 19) + spaces(1));
    QCOMPARE(frames[21], frames[20]);
}

// The longest text that still counts as short: it starts from position 0 and has one cell to
// spare, so it is seen whole in two frames, 18 and 19.
void TestSequencer::nineteenCharactersAreShort()
{
    const QString text = letters(u'A', 19);
    Harness h({text});
    h.start();
    QCOMPARE(h.state.position, 0);
    const QStringList frames = h.runPass();
    QCOMPARE(frames[18], spaces(1) + text);
    QCOMPARE(frames[19], text + spaces(1));
    QCOMPARE(frames[20], text.mid(1) + spaces(2));
}

void TestSequencer::stepsMakeTheirCallsInOrder_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tick");
    QTest::addColumn<QStringList>("calls");
    const QString five = QStringLiteral("ABCDE");
    QTest::newRow("short, entering from 0")
        << 20 << five << 1 << blanks(0, 19) + draws(19, QStringLiteral("A"));
    QTest::newRow("short, entering") << 20 << five << 2 << blanks(0, 18) + draws(18, QStringLiteral("AB"));
    QTest::newRow("short, first crossing") << 20 << five << 6 << draws(14, QStringLiteral("ABCDE."));
    QTest::newRow("short, crossing") << 20 << five << 7
                                     << draws(13, QStringLiteral("ABCDE.")) + blanks(19, 19);
    QTest::newRow("short, leaving") << 20 << five << 21 << draws(0, QStringLiteral("BCDE")) + blanks(4, 19);
    QTest::newRow("short, last leaving") << 20 << five << 24 << draws(0, QStringLiteral("E")) + blanks(1, 19);
    const QString long25 = letters(u'A', 25);
    QTest::newRow("long, entering from 20") << 20 << long25 << 1 << draws(19, QStringLiteral("A"));
    QTest::newRow("long, entering") << 20 << long25 << 2 << draws(18, QStringLiteral("AB"));
    QTest::newRow("long, crossing") << 20 << long25 << 21 << draws(0, long25.mid(1, 20));
    QTest::newRow("long, leaving") << 20 << long25 << 26 << draws(0, long25.mid(6)) + blanks(19, 19);
    QTest::newRow("long, last leaving") << 20 << long25 << 45 << blanks(0, 0);
    const QString three = QStringLiteral("ABC");
    QTest::newRow("5 cells, short, entering")
        << 5 << three << 1 << blanks(0, 4) + draws(4, QStringLiteral("A"));
    QTest::newRow("5 cells, short, crossing") << 5 << three << 4 << draws(1, QStringLiteral("ABC."));
    QTest::newRow("5 cells, short, crossing on")
        << 5 << three << 5 << draws(0, QStringLiteral("ABC.")) + blanks(4, 4);
    QTest::newRow("5 cells, short, leaving")
        << 5 << three << 6 << draws(0, QStringLiteral("BC")) + blanks(2, 4);
    const QString seven = letters(u'A', 7);
    QTest::newRow("5 cells, long, entering") << 5 << seven << 1 << draws(4, QStringLiteral("A"));
    QTest::newRow("5 cells, long, crossing") << 5 << seven << 7 << draws(0, QStringLiteral("CDEFG"));
    QTest::newRow("5 cells, long, leaving")
        << 5 << seven << 8 << draws(0, QStringLiteral("DEFG")) + blanks(4, 4);
}

// Frames alone cannot tell a step that skips a cell already showing the right picture: that cell
// goes stale only when the folder or its files change in the middle of a pass.
void TestSequencer::stepsMakeTheirCallsInOrder()
{
    QFETCH(int, cells);
    QFETCH(QString, text);
    QFETCH(int, tick);
    QFETCH(QStringList, calls);
    Harness h({text}, cells);
    h.start();
    h.runPass();
    QCOMPARE(h.tickCalls.at(tick - 1), calls);
}

void TestSequencer::aPassOfTheOtherFamilyBeginsAsStartBeginsIt_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("lastFrameBefore");
    QTest::newRow("short to long") << QString(10, u'x') << letters(u'A', 26) + QStringLiteral("abcd")
                                   << QStringLiteral("x") + spaces(19);
    QTest::newRow("long to short") << QString(30, u'x') << QStringLiteral("ABCDE") << spaces(20);
    QTest::newRow("19 to 20") << QString(19, u'x') << letters(u'A', 20) << QStringLiteral("x") + spaces(19);
    QTest::newRow("20 to 19") << QString(20, u'x') << letters(u'A', 19) << spaces(20);
    QTest::newRow("long to empty") << QString(25, u'x') << QString() << spaces(20);
    QTest::newRow("empty to long") << QString() << letters(u'A', 21) << spaces(20);
}

void TestSequencer::aPassOfTheOtherFamilyBeginsAsStartBeginsIt()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, lastFrameBefore);
    Harness h({before, after});
    h.start();
    const QStringList first = h.runPass();
    QCOMPARE(first.last(), lastFrameBefore);
    QCOMPARE(h.state.mode, BannerState::Entering);
    QCOMPARE(int(h.state.position), after.size() >= 20 ? 20 : 0);

    Harness fresh({after});
    fresh.start();
    QCOMPARE(h.banner.passFrames(), fresh.banner.passFrames());
    QCOMPARE(h.runPass(), fresh.runPass());
    // Its first tick blanks the row, as Start did, then draws the entering frame.
    QCOMPARE(h.tickCalls.first().mid(0, 20), blanks(0, 19));
    QCOMPARE(h.tickCalls.first().mid(20), fresh.tickCalls.first());
    // Later passes of the same family are untouched.
    QCOMPARE(h.runPass(), fresh.runPass());
    QCOMPARE(h.tickCalls.first(), fresh.tickCalls.first());
}

void TestSequencer::aNewTextOfTheSameLengthShowsItsOwnCharacters_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("short") << QStringLiteral("ABCDE") << QStringLiteral("VWXYZ");
    QTest::newRow("one character") << QStringLiteral("A") << QStringLiteral("B");
    QTest::newRow("long") << letters(u'A', 25) << letters(u'a', 25);
    QTest::newRow("the clock moved on") << QStringLiteral("9:05 AM") << QStringLiteral("9:06 AM");
}

void TestSequencer::aNewTextOfTheSameLengthShowsItsOwnCharacters()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    Harness h({first, second});
    h.start();
    h.runPass();
    // The second pass, as a banner that only ever showed the second text shows it.
    Harness fresh({second});
    fresh.start();
    // The first banner starts this pass from the row its old text left, the fresh one from a blank
    // row. Equal frames show that nothing of the old text survives, even where the two differ in a
    // single character, as 9:05 and 9:06 do.
    QCOMPARE(h.runPass(), fresh.runPass());
}

void TestSequencer::failedRestartAsksTheOwnerToStop()
{
    Harness h({QStringLiteral("AB")});
    h.start();
    // Set only after start(), whose own prepare must succeed; the failure then hits the restart at
    // the end of the first pass.
    h.failNextPrepare = true;
    int ticks = 0;
    while (h.banner.Tick())
        QVERIFY(++ticks < 100);
    // The loop counts the ticks that returned true, so the failing one is added: 2 + 19 = 21. The
    // failure is reported on the pass's last frame, not earlier.
    QCOMPARE(ticks + 1, 21);
    QCOMPARE(h.state.vantreltext, QStringLiteral("AB"));
}

void TestSequencer::startEntersFromTheTextsOwnPosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::newRow("short") << QStringLiteral("ABC") << 0;
    QTest::newRow("19 characters") << letters(u'A', 19) << 0;
    QTest::newRow("20 characters") << letters(u'A', 20) << 20;
    QTest::newRow("long") << letters(u'A', 30) << 20;
}

// Start() prepares the text once and blanks all 20 cells, but draws no character; the first one
// appears with the first Tick().
void TestSequencer::startEntersFromTheTextsOwnPosition()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    Harness h({text});
    QCOMPARE(h.banner.Start(), Banner::StartResult::Started);
    QCOMPARE(h.prepared, 1);
    QCOMPARE(h.state.mode, BannerState::Entering);
    QCOMPARE(int(h.state.position), position);
    QCOMPARE(h.row.paths.size(), 20);
    QCOMPARE(h.row.text(), spaces(20));
}

// The two failures leave different states. A failed text ends Start() before the row is touched
// and the mode stays Stopped. A missing blank glyph is found when the banner already counts as
// running, so the owner has to call Stop() itself.
void TestSequencer::failedStartsLeaveTheOwnerToStop()
{
    Harness h({QStringLiteral("AB")});
    h.failNextPrepare = true;
    QCOMPARE(h.banner.Start(), Banner::StartResult::TextFailed);
    QCOMPARE(h.state.mode, BannerState::Stopped);
    QCOMPARE(h.row.loads, 0);

    h.failNextPrepare = false;
    h.row.missing.insert(QStringLiteral("space.bmp"));
    QCOMPARE(h.banner.Start(), Banner::StartResult::NoBlankGlyph);
    QCOMPARE(h.row.loads, 1); // the first cell that could not be blanked ends it
    QVERIFY(h.banner.isRunning());
    h.banner.Stop();
    QVERIFY(!h.banner.isRunning());
}

// Each start() prepares the next text, so the loop covers a short and a long one, and also a start
// after a stop. A tick while stopped returns true, since false is the sign of a failed restart.
void TestSequencer::stoppedModeDrawsNothing()
{
    Harness h({QStringLiteral("ABC"), letters(u'A', 30)});
    for (int pass = 0; pass < 2; ++pass) {
        h.start();
        h.banner.Tick();
        h.banner.Stop();
        QCOMPARE(h.state.mode, BannerState::Stopped);
        const int loads = h.row.loads;
        const QString frame = h.row.text();
        QVERIFY(h.banner.Tick());
        QCOMPARE(h.row.loads, loads);
        QCOMPARE(h.row.text(), frame); // the row keeps its last frame
    }
}

// Ticks by hand instead of using runPass(), because the position has to be sampled after every
// tick. The counter is an int16_t that goes up to L + 2, so MaxTextLength may not exceed 32765.
void TestSequencer::longestTextKeepsTheCounterInRange()
{
    const QString text(MaxTextLength, u'x');
    Harness h({text});
    h.start();
    std::int16_t highest = 0;
    int frames = 0;
    while (h.prepared == 1) {
        h.banner.Tick();
        highest = std::max(highest, h.state.position);
        ++frames;
    }
    QCOMPARE(frames, int(MaxTextLength) + 20);
    QCOMPARE(int(highest), int(MaxTextLength) + 1); // L + 2 is reached on the restarting frame
    QCOMPARE(h.row.outOfRange, 0);
    QCOMPARE(h.row.text(), spaces(20));
}

// The pieces together: a 1 ms timer, the real row reading BMP files, frames as the model says.
void TestSequencer::realTimerDrivesAPassThroughRealFiles()
{
    GlyphFolder folder;
    BannerState state;
    PictureRow row;
    const TextInputs inputs{Source::Text, QStringLiteral("Hi!"), {}};
    // Start() makes this 1 and the restart makes it 2, which marks the last frame of the first
    // pass.
    int passes = 0;
    Banner banner(
        state, row, [&] { return folder.path(); },
        [&] {
            ++passes;
            return PrepareText(inputs, QDateTime::currentDateTime, state.vantreltext);
        });
    QCOMPARE(banner.Start(), Banner::StartResult::Started);

    auto rowNames = [&] {
        QStringList names;
        for (int i = 0; i < CellRow::CellCount; ++i)
            names.append(folder.nameOf(row.picture(i)));
        return names;
    };
    QList<QStringList> frames;
    // Declared after everything its slot captures by reference, so it is destroyed first and
    // cannot fire into objects that are gone.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, this, [&] {
        QVERIFY(banner.Tick());
        // Recorded before the check for the restart, because the tick that restarts has also drawn
        // the last frame.
        frames.append(rowNames());
        if (passes == 2)
            timer.stop();
    });
    timer.start();
    // Waiting here runs the event loop that delivers the timeouts. The test counts ticks, not
    // time, so a slow machine only needs to get through 22 of them within 5 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!timer.isActive(), 5000);

    QCOMPARE(frames.size(), 3 + 19);
    QStringList expected(20, QStringLiteral("space.bmp"));
    expected[19] = QStringLiteral("H.bmp");
    QCOMPARE(frames.first(), expected);
    expected[17] = QStringLiteral("H.bmp");
    expected[18] = QStringLiteral("_i.bmp");
    expected[19] = QStringLiteral("!.bmp");
    // Two steps on, H has moved from cell 19 to 17 and the other two characters follow it.
    // Lower-case i comes from a file with a leading underscore, unlike the capital H.
    QCOMPARE(frames[2], expected);
    expected = QStringList(20, QStringLiteral("space.bmp"));
    expected[0] = QStringLiteral("!.bmp");
    QCOMPARE(frames.last(), expected);
}

// The guiless main creates a QCoreApplication, which gives the timer test its event loop without
// needing a display. The moc output is included below because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestSequencer)
#include "tst_sequencer.moc"
