// SPDX-License-Identifier: MIT
#include "banner/glyphname.h"
#include "run/missingglyphs.h"
#include "run/runcontroller.h"
#include "support/fakerow.h"
#include "support/fixedclock.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// A run over a fake row, with a fixed clock and a picture folder, and a spy on each of its events.
struct Run
{
    // The clock and the folder are set before a test can call start(). The fixed clock makes a
    // time in the text come out the same on every run, and the folder name reappears in the
    // failure message for a missing blank glyph.
    Run()
    {
        run.setClock(clock.clock());
        run.setPictureFolder(QStringLiteral("/glyphs/"));
    }

    // Started and then left to the test's own ticks.
    bool startHeld()
    {
        // Stopping the QTimer behind the controller's back does not stop the run: isRunning()
        // stays true and tick() still advances the banner. A failed start is passed on as false,
        // so callers wrap this in QVERIFY.
        const bool ok = run.start();
        run.timer()->stop();
        return ok;
    }

    // What happened since the spies began, in order of kind: "started 1, stopped 1, ...".
    QString events() const
    {
        // The order is fixed by the table below, not by time. A restart, which stops and then
        // starts, therefore reads "started 1, stopped 1". Counts add up until a test clears a spy.
        QStringList out;
        const std::pair<const char *, const QSignalSpy *> spies[] = {
            {"started", &started}, {"stopped", &stopped}, {"failed", &failed}};
        for (const auto &[name, spy] : spies) {
            // Kinds that never fired are left out, so an empty string means that none of the three
            // happened. Tests compare against that to prove a command disturbed nothing.
            if (spy->size() > 0)
                out.append(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(spy->size()));
        }
        return out.join(QStringLiteral(", "));
    }

    // Declaration order matters here: the controller is built on the row, and the spies take the
    // controller's address, so row comes before run and run before the spies. Destruction then
    // goes the other way round.
    FakeRow row;
    FixedClock clock;
    RunController run{row};
    QSignalSpy started{&run, &RunController::started};
    QSignalSpy stopped{&run, &RunController::stopped};
    QSignalSpy failed{&run, &RunController::startFailed};
};

// Deleted means chosen while it existed and removed before Start, which is a different failure
// from never having chosen a file.
enum class FileIs { NotChosen, Readable, Deleted };

using Command = std::function<void(RunController &, const QString &otherFile)>;

} // namespace

// These let the types be used as test data columns and in QFETCH. The macro has to stand at global
// scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(FileIs)
Q_DECLARE_METATYPE(Command)

// The run's rules, as every way in meets them: Start and why it fails, what changes while the banner
// runs and what waits for the next pass or a restart, the speed, pausing, and the events in order.
class TestRunController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void start_data();
    void start();
    void commandsWhileRunning_data();
    void commandsWhileRunning();
    void speedWhileStoppedOnlySetsTheSpeed();
    void aSelectionIsAnnouncedEvenWhenUnchanged();
    void passEventsComeInOrder();
    void aPassThatCannotBePreparedEndsBeforeTheStop();
    void missingGlyphsAreNamedOnce_data();
    void missingGlyphsAreNamedOnce();
    void theCommandThatAddsThemQuotesForTheShell();
    void pauseHoldsTheFrameAndPosition();
    void scriptsSwitchTheSourceAsTheMenuDoes();
    void smoothMotionIsTheSamePassMovedByTheClock_data();
    void smoothMotionIsTheSamePassMovedByTheClock();
    void smoothMotionPausesAndSwitchesAtAPass();

private:
    QString file(const QString &name, const QByteArray &content);
    QTemporaryDir m_dir;
};

void TestRunController::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, so none of them writes into a
    // folder that does not exist.
    QVERIFY(m_dir.isValid());
}

// Writes the content under the test folder and returns the full path. An existing file of that
// name is truncated, so data rows can reuse a name such as start.txt and still begin with known
// content.
QString TestRunController::file(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    // QVERIFY cannot be used in this helper, because it leaves with a plain return and the
    // function returns a QString. qFatal ends the whole program instead.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestRunController::start_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("literal"); // typed text handed over to be shown as given
    QTest::addColumn<FileIs>("fileIs");
    QTest::addColumn<bool>("blankGlyph");
    QTest::addColumn<QString>("prepared"); // empty when Start fails
    QTest::addColumn<QString>("failure");

    QTest::newRow("typed text") << Source::Text << "Hi /t" << false << FileIs::NotChosen << true
                                << "Hi 9:05 AM"
                                << "";
    QTest::newRow("handed over as given")
        << Source::Text << "Hi /t" << true << FileIs::NotChosen << true << "Hi /t"
        << "";
    QTest::newRow("empty text: blank frames")
        << Source::Text << "" << false << FileIs::NotChosen << true << ""
        << "";
    QTest::newRow("file") << Source::File << "typed" << false << FileIs::Readable << true << "FROM 9:05 AM"
                          << "";
    // What was handed over as given is the typed text's way, not the file's.
    QTest::newRow("file after a hand-over as given")
        << Source::File << "typed /t" << true << FileIs::Readable << true << "FROM 9:05 AM"
        << "";
    QTest::newRow("file not chosen") << Source::File << "typed" << false << FileIs::NotChosen << true << ""
                                     << "no text file is chosen";
    QTest::newRow("file deleted since") << Source::File << "" << false << FileIs::Deleted << true << ""
                                        << "the text file cannot be read: %1";
    QTest::newRow("no blank glyph") << Source::Text << "AB" << false << FileIs::NotChosen << false << ""
                                    << "the picture folder has no readable space.bmp: /glyphs/";
}

void TestRunController::start()
{
    QFETCH(Source, source);
    QFETCH(QString, typed);
    QFETCH(bool, literal);
    QFETCH(FileIs, fileIs);
    QFETCH(bool, blankGlyph);
    QFETCH(QString, prepared);
    QFETCH(QString, failure);
    Run r;
    // A hand-over selects the Text source; the row's source is chosen after it.
    if (literal)
        r.run.handOver(typed, true);
    else
        r.run.setTypedText(typed);
    r.run.setSource(source);
    QCOMPARE(r.run.typedTextIsLiteral(), literal);
    QString path;
    if (fileIs != FileIs::NotChosen) {
        path = file(QStringLiteral("start.txt"), "FROM /t");
        r.run.setTextFile(path);
        if (fileIs == FileIs::Deleted)
            QFile::remove(path);
    }
    if (!blankGlyph)
        r.row.missing.insert(BlankGlyph.toString());
    r.run.setSpeed(5);
    QSignalSpy passes(&r.run, &RunController::passStarted);

    const bool expectStart = failure.isEmpty();
    QCOMPARE(r.run.start(), expectStart);
    QCOMPARE(r.run.isRunning(), expectStart);
    QCOMPARE(r.run.timer()->isActive(), expectStart);
    if (expectStart) {
        QCOMPARE(r.events(), QStringLiteral("started 1"));
        QCOMPARE(r.run.startFailure(), QString());
        QCOMPARE(r.run.timer()->interval(), 100);
        QCOMPARE(r.run.state().vantreltext, prepared);
        QCOMPARE(passes.size(), 1);
        QCOMPARE(passes.at(0).at(0).toInt(), 1);
        QCOMPARE(passes.at(0).at(1).toString(), prepared);
        QCOMPARE(passes.at(0).at(2).toInt(), r.run.banner().passFrames());
        // Start while running changes nothing.
        r.run.tick();
        QVERIFY(r.run.start());
        QCOMPARE(r.run.banner().framesShown(), 1);
        QCOMPARE(r.events(), QStringLiteral("started 1"));
        r.run.stop();
        QCOMPARE(r.events(), QStringLiteral("started 1, stopped 1"));
    } else {
        const QString reason = failure.contains(u'%') ? failure.arg(path) : failure;
        // A Start that never ran is no Stop of a running banner.
        QCOMPARE(r.events(), QStringLiteral("failed 1"));
        QCOMPARE(r.failed.at(0).at(0).toString(), reason);
        QCOMPARE(r.run.startFailure(), reason);
        QCOMPARE(r.run.state().mode, BannerState::Stopped);
        QCOMPARE(passes.size(), 0);
    }
    QVERIFY(!r.run.timer()->isActive());
}

void TestRunController::commandsWhileRunning_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("events");   // of the run, from the command on
    QTest::addColumn<QString>("prepared"); // the text the banner shows right after it
    QTest::addColumn<QString>("nextPass"); // and in the pass after

    // The text is captured by value because the command runs long after this function has
    // returned. The explicit Command matters too: a data row checks the type of each value against
    // its column, and a bare lambda would not match.
    const auto typed = [](const QString &text) {
        return Command([text](RunController &run, const QString &) { run.setTypedText(text); });
    };
    QTest::newRow("typed text: from the next pass") << Source::Text << typed(QStringLiteral("NEW")) << ""
                                                    << "OLD"
                                                    << "NEW";
    // Choosing the source that is already selected still restarts the banner, unlike choosing the
    // same file again, which does nothing.
    QTest::newRow("same source again: started afresh")
        << Source::Text << Command([](RunController &run, const QString &) { run.setSource(Source::Text); })
        << "started 1, stopped 1"
        << "OLD"
        << "OLD";
    // The banner runs on typed text when its file disappears, so the loss shows only at the
    // switch. The old run is stopped, the new start fails, and the last text stays in the state.
    // The nextPass value is not reached in this row.
    QTest::newRow("to File whose file is gone: stopped")
        << Source::Text << Command([](RunController &run, const QString &) {
               QFile::remove(run.textFile());
               run.setSource(Source::File);
           })
        << "stopped 1, failed 1"
        << "OLD"
        << "OLD";
    QTest::newRow("another file: started again on it")
        << Source::File << Command([](RunController &run, const QString &other) { run.setTextFile(other); })
        << "started 1, stopped 1"
        << "OTHER"
        << "OTHER";
    QTest::newRow("the same file: nothing")
        << Source::File
        << Command([](RunController &run, const QString &) { run.setTextFile(run.textFile()); }) << ""
        << "OLD"
        << "OLD";
    // Source and file change together but cause a single restart: one "started" and one "stopped",
    // not two of each.
    QTest::newRow("a script's file: switched and started again")
        << Source::Text << Command([](RunController &run, const QString &other) { run.useTextFile(other); })
        << "started 1, stopped 1"
        << "OTHER"
        << "OTHER";
    // No event and no new frame count are expected; the effect shows in the timer's interval,
    // which the test compares with the state's speed.
    QTest::newRow("speed: the next ticks only")
        << Source::Text << Command([](RunController &run, const QString &) { run.setSpeed(6); }) << ""
        << "OLD"
        << "OLD";
    QTest::newRow("picture folder: the next loads only")
        << Source::Text
        << Command([](RunController &run, const QString &) { run.setPictureFolder(QStringLiteral("/new/")); })
        << ""
        << "OLD"
        << "OLD";
}

void TestRunController::commandsWhileRunning()
{
    QFETCH(Source, source);
    QFETCH(Command, command);
    QFETCH(QString, events);
    QFETCH(QString, prepared);
    QFETCH(QString, nextPass);
    Run r;
    r.run.setSource(source);
    r.run.setTypedText(QStringLiteral("OLD"));
    // The file is set for the Text rows as well, because one of them deletes run.textFile() and
    // then switches to it.
    r.run.setTextFile(file(QStringLiteral("old.txt"), "OLD"));
    const QString other = file(QStringLiteral("other.txt"), "OTHER");
    QVERIFY(r.startHeld());
    // Two frames are shown first so that a run that goes on (2 frames) can be told from one that
    // began again (0 frames).
    for (int i = 0; i < 2; ++i)
        r.run.tick();
    // Taken as a copy, since the controller's own state moves on with the command.
    const BannerState before = r.run.state();
    // Drops the "started" of startHeld(), so that events() counts from the command on.
    r.started.clear();

    command(r.run, other);
    QCOMPARE(r.events(), events);
    QCOMPARE(r.run.state().vantreltext, prepared);
    // Reached by the row whose file is gone; a stopped banner has no timer or next pass to check.
    if (!r.run.isRunning())
        return;
    if (events.isEmpty()) {
        // Under way: the frame and the pass go on.
        QCOMPARE(r.run.state().mode, before.mode);
        QCOMPARE(r.run.state().position, before.position);
        QCOMPARE(r.run.banner().framesShown(), 2);
    } else {
        // A restart counts from the beginning: no frame shown yet, and pass number 1 again.
        QCOMPARE(r.run.banner().framesShown(), 0);
        QCOMPARE(r.run.banner().pass(), 1);
    }
    QCOMPARE(r.run.timer()->interval(), r.run.state().speed);
    // A restart sets the timer going again, so it is stopped once more to leave the ticks to the
    // loop below.
    r.run.timer()->stop();
    const int pass = r.run.banner().pass();
    // The tick that ends a pass also prepares the next one, so as soon as the number changes the
    // state holds the new pass's text. For the typed text row that is where "OLD" becomes "NEW".
    while (r.run.banner().pass() == pass)
        r.run.tick();
    QCOMPARE(r.run.state().vantreltext, nextPass);
    // The most recent glyph load has to come from the folder now set: /new/ in the picture folder
    // row, /glyphs/ in the others.
    const QString loaded = r.row.paths.constLast();
    QVERIFY2(loaded.startsWith(r.run.pictureFolder()), qPrintable(loaded));
}

void TestRunController::speedWhileStoppedOnlySetsTheSpeed()
{
    Run r;
    // Speeds are chosen by index from 0 to 6, and a higher index means a shorter interval. The
    // start value is 300, index 0 gives 1000 and index 6 gives 1.
    QCOMPARE(r.run.state().speed, 300);
    r.run.setSpeed(6);
    QCOMPARE(r.run.state().speed, 1);
    QCOMPARE(r.run.speedIndex(), 6);
    // A stopped timer whose interval would change stays stopped.
    QVERIFY(!r.run.timer()->isActive());
    r.run.setSpeed(0);
    QVERIFY(!r.run.timer()->isActive());
    QCOMPARE(r.run.state().speed, 1000);
    // Out of range: nothing.
    r.run.setSpeed(7);
    // Both 7 and -1 are ignored rather than clamped: clamping 7 would have left index 6 and not 0.
    r.run.setSpeed(-1);
    QCOMPARE(r.run.speedIndex(), 0);
    QCOMPARE(r.events(), QString());
}

void TestRunController::aSelectionIsAnnouncedEvenWhenUnchanged()
{
    Run r;
    QSignalSpy speeds(&r.run, &RunController::speedChanged);
    QSignalSpy sources(&r.run, &RunController::sourceChanged);
    QSignalSpy texts(&r.run, &RunController::typedTextChanged);
    r.run.setSpeed(3);
    r.run.setSpeed(3);
    // Text is already the source of a new controller, so this selection changes nothing and is
    // still announced.
    r.run.setSource(Source::Text);
    QCOMPARE(speeds.size(), 2);
    QCOMPARE(sources.size(), 1);
    // Inputs are announced when they change only.
    r.run.setTypedText(QStringLiteral("A"));
    r.run.setTypedText(QStringLiteral("A"));
    QCOMPARE(texts.size(), 1);
}

void TestRunController::passEventsComeInOrder()
{
    Run r;
    QStringList order;
    // Sender and receiver live in the same thread, so the lambdas run during the emit and the list
    // records the true order of the signals. They are connected before the start in order to catch
    // pass 1.
    QObject::connect(&r.run, &RunController::passStarted, &r.run, [&](int pass, const QString &, int frames) {
        order.append(QStringLiteral("start %1/%2").arg(pass).arg(frames));
    });
    QObject::connect(&r.run, &RunController::passEnded, &r.run,
                     [&](int pass) { order.append(QStringLiteral("end %1").arg(pass)); });
    r.run.setTypedText(QStringLiteral("A"));
    QVERIFY(r.startHeld());
    // A pass over "A" takes 21 frames, so 42 ticks complete two passes. The last tick both ends
    // pass 2 and starts pass 3, which is why the list closes with "start 3/21".
    for (int i = 0; i < 2 * 21; ++i)
        r.run.tick();
    QCOMPARE(order, (QStringList{"start 1/21", "end 1", "start 2/21", "end 2", "start 3/21"}));
}

void TestRunController::aPassThatCannotBePreparedEndsBeforeTheStop()
{
    Run r;
    const QString path = file(QStringLiteral("vanishing.txt"), "AB");
    r.run.setSource(Source::File);
    r.run.setTextFile(path);
    QVERIFY(r.startHeld());
    QStringList order;
    QObject::connect(&r.run, &RunController::passEnded, &r.run,
                     [&](int pass) { order.append(QStringLiteral("end %1").arg(pass)); });
    QObject::connect(&r.run, &RunController::stopped, &r.run,
                     [&] { order.append(QStringLiteral("stopped")); });
    QObject::connect(&r.run, &RunController::passStarted, &r.run,
                     [&] { order.append(QStringLiteral("start")); });
    QFile::remove(path);
    for (int i = 0; i < 21 && r.run.isRunning(); ++i)
        r.run.tick();
    QCOMPARE(order, (QStringList{"end 1", "stopped"}));
    QVERIFY(!r.run.isRunning());
    QVERIFY(!r.run.timer()->isActive());
    // Why, as a Start would say it, known to those who hear of the stop; until a Start succeeds.
    QCOMPARE(r.run.startFailure(), QStringLiteral("the text file is gone: ") + path);
    QCOMPARE(r.run.startFailureKind(), RunController::Failure::TextFileGone);
    QVERIFY(r.run.failedAtPassEnd());
    // A Start says it as it always did.
    QVERIFY(!r.run.start());
    QCOMPARE(r.run.startFailure(), QStringLiteral("the text file cannot be read: ") + path);
    QVERIFY(!r.run.failedAtPassEnd());
    file(QStringLiteral("vanishing.txt"), "AB");
    QVERIFY(r.run.start());
    QCOMPARE(r.run.startFailure(), QString());
    QCOMPARE(r.run.startFailureKind(), RunController::Failure::None);
}

void TestRunController::missingGlyphsAreNamedOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("files"); // in the picture folder
    QTest::addColumn<QString>("missing");

    const QStringList letters{"space.bmp", "A.bmp", "B.bmp", "_a.bmp", "period.bmp"};
    QTest::newRow("every glyph there") << "AB a." << letters << "";
    QTest::newRow("a named glyph missing") << "ABC" << letters << "C";
    QTest::newRow("each once, in the text's order")
        << QString::fromUtf8("A\u041f\u0440\u0438\u0432\u0435\u0442! \u4f60\u597d \u041f") << letters
        << QString::fromUtf8("\u041f\u0440\u0438\u0432\u0435\u0442!\u4f60\u597d");
    QTest::newRow("a code-point file draws it")
        << QString::fromUtf8("\u00e9\u20ac") << QStringList{"U+00E9.bmp"} << QString::fromUtf8("\u20ac");
    QTest::newRow("beyond the BMP") << QString::fromUtf8("\U0001F600\U0001F601") << QStringList{"U+1F601.bmp"}
                                    << QString::fromUtf8("\U0001F600");
    // Known by its lowercase form and named by none: only its code point's file draws it.
    QTest::newRow("capital I with dot above")
        << QString::fromUtf8("\u0130") << letters << QString::fromUtf8("\u0130");
    QTest::newRow("meant as nothing: spaces, breaks, controls, format characters")
        << QString::fromUtf8("A \r\n\t\u00a0\u2028\u200b\u00ad\U000E0041") << letters << "";
}

void TestRunController::missingGlyphsAreNamedOnce()
{
    QFETCH(QString, text);
    QFETCH(QStringList, files);
    QFETCH(QString, missing);
    QTemporaryDir folder;
    for (const QString &name : files)
        QVERIFY(QFile(folder.filePath(name)).open(QIODevice::WriteOnly));
    Run r;
    r.run.setPictureFolder(folder.path() + u'/');
    QSignalSpy named(&r.run, &RunController::missingGlyphsChanged);
    r.run.setTypedText(text);
    QVERIFY(r.startHeld());
    QCOMPARE(r.run.missingGlyphs(), missing);
    QCOMPARE(named.size(), missing.isEmpty() ? 0 : 1);
    // Pass after pass of the same text: nothing new to say.
    const int frames = 3 * r.run.banner().passFrames();
    for (int i = 0; i < frames; ++i)
        r.run.tick();
    QCOMPARE(r.run.banner().pass(), 4);
    QCOMPARE(named.size(), missing.isEmpty() ? 0 : 1);
    if (missing.isEmpty())
        return;
    // Pictures added while it runs are found as the next pass begins.
    for (const char32_t c : missing.toUcs4()) {
        const std::optional<QString> named = GlyphFileName(QStringView(QChar::fromUcs4(c)).toString());
        const bool ownName = named && *named != BlankGlyph && c < 0x10000;
        QVERIFY(QFile(folder.filePath(ownName ? *named : CodePointFileName(c))).open(QIODevice::WriteOnly));
    }
    for (int i = 0; i < r.run.banner().passFrames(); ++i)
        r.run.tick();
    QCOMPARE(named.size(), 2);
    QCOMPARE(r.run.missingGlyphs(), QString());
    // Another folder is looked through at once.
    QTemporaryDir empty;
    r.run.setPictureFolder(empty.path() + u'/');
    QCOMPARE(named.size(), 3);
    QVERIFY(r.run.missingGlyphs().contains(missing));
}

void TestRunController::theCommandThatAddsThemQuotesForTheShell()
{
    QCOMPARE(MissingGlyphs::addingCommand(QStringLiteral("xy"), QStringLiteral("/home/me/glyphs/")),
             QStringLiteral("printf '%s\\n' xy | vantrel-glyphs --chars-from /dev/stdin /home/me/glyphs"));
    QCOMPARE(
        MissingGlyphs::addingCommand(QStringLiteral("'$`\\!"), QStringLiteral("/my glyphs/")),
        QStringLiteral("printf '%s\\n' ''\\''$`\\!' | vantrel-glyphs --chars-from /dev/stdin '/my glyphs'"));
}

void TestRunController::pauseHoldsTheFrameAndPosition()
{
    Run r;
    // Without a running banner there is nothing to pause or resume, and both calls say so by
    // returning false.
    QVERIFY(!r.run.pause());
    QVERIFY(!r.run.resume());
    r.run.setTypedText(QStringLiteral("ABCDE"));
    // The timer may stay active here: it fires from the event loop, which this test never enters,
    // so the frames come from the explicit ticks alone.
    QVERIFY(r.run.start());
    r.run.tick();
    QVERIFY(r.run.pause());
    QVERIFY(r.run.isPaused());
    // A paused banner still counts as running; only its timer stands still.
    QVERIFY(r.run.isRunning());
    QVERIFY(!r.run.timer()->isActive());
    const QString frame = r.row.text();
    // A tick during the pause has to be ignored: the row keeps its text and the position stays at
    // 1. After resume() the next tick carries on from there to 2.
    r.run.tick();
    QCOMPARE(r.row.text(), frame);
    QCOMPARE(r.run.state().position, 1);
    // Start while paused leaves it paused; a restart leaves it running.
    QVERIFY(r.run.start());
    QVERIFY(r.run.isPaused());
    QVERIFY(r.run.resume());
    QVERIFY(r.run.timer()->isActive());
    r.run.tick();
    QCOMPARE(r.run.state().position, 2);
    QVERIFY(r.run.pause());
    r.run.setSource(Source::Text);
    QVERIFY(!r.run.isPaused());
    QVERIFY(r.run.timer()->isActive());
    QCOMPARE(r.run.banner().framesShown(), 0);
    // Stop while paused is Stop.
    QVERIFY(r.run.pause());
    // The restart by setSource() has already emitted a "stopped", which must not be counted with
    // the one checked here.
    r.stopped.clear();
    r.run.stop();
    QCOMPARE(r.stopped.size(), 1);
    QVERIFY(!r.run.isPaused());
}

void TestRunController::smoothMotionIsTheSamePassMovedByTheClock_data()
{
    QTest::addColumn<int>("speed");       // an entry of the list
    QTest::addColumn<int>("pixels");      // a second; 0 as the speed says
    QTest::addColumn<int>("pitch");       // device pixels a cell
    QTest::addColumn<int>("frameMicros"); // between two frames
    QTest::newRow("200 ms a cell, 60 Hz") << 4 << 0 << 20 << 16'667;
    QTest::newRow("1000 ms a cell, 60 Hz") << 0 << 0 << 20 << 16'667;
    QTest::newRow("200 px/s, 100 Hz") << 3 << 200 << 20 << 10'000;
    QTest::newRow("zoom 2 at 60 px/s, 144 Hz") << 3 << 60 << 40 << 6'944;
    QTest::newRow("1 ms a cell: a cell a frame") << 6 << 0 << 20 << 16'667;
}

// Smooth, a pass shows the frames of the same pass over a row one cell wider (the cell coming in),
// each moved left by the pixels the clock has earned since that frame began.
void TestRunController::smoothMotionIsTheSamePassMovedByTheClock()
{
    QFETCH(int, speed);
    QFETCH(int, pixels);
    QFETCH(int, pitch);
    QFETCH(int, frameMicros);
    const QString text = QStringLiteral("Smooth ABC");
    QStringList stepFrames;
    {
        Run step;
        step.row.setCellCount(21);
        step.run.setTypedText(text);
        QVERIFY(step.startHeld());
        while (step.run.banner().pass() == 1) {
            step.run.tick();
            stepFrames.append(step.row.text());
        }
    }
    Run r;
    r.row.pitch = pitch;
    qint64 now = 1'000'000'000;
    int asked = 0;
    r.run.setMonotonicClock([&] { return now; });
    r.run.setFrameRequester([&] { ++asked; });
    r.run.setSpeed(speed);
    r.run.setPixelsPerSecond(pixels);
    r.run.setMotion(RunController::Motion::Smooth);
    QCOMPARE(r.row.cellCount(), 21);
    QCOMPARE(r.run.cellCount(), 20);
    r.run.setTypedText(text);
    QVERIFY(r.run.start());
    QVERIFY(!r.run.timer()->isActive());
    QCOMPARE(asked, 1);
    const double rate = pixels > 0 ? pixels * pitch / 20.0 : pitch * 1000.0 / r.run.state().speed;
    const qint64 started = now;
    QSignalSpy passes(&r.run, &RunController::passStarted);
    int shownCells = 0;
    qint64 travel = 0;
    for (int frame = 0; frame < 20'000 && passes.isEmpty(); ++frame) {
        now += qint64(frameMicros) * 1000;
        r.run.frame();
        QCOMPARE(asked, frame + 2);
        if (!passes.isEmpty())
            break;
        shownCells = r.run.banner().framesShown();
        // The place the clock gives, capped at a cell a frame.
        travel = std::min<qint64>(travel + pitch, qint64(rate * double(now - started) / 1e9));
        if (rate * frameMicros / 1e6 <= pitch)
            QCOMPARE(qint64(shownCells) * pitch + r.row.shift, travel);
        else
            QCOMPARE(shownCells, frame + 1);
        QCOMPARE(r.row.text(), shownCells == 0 ? QString(21, u' ') : stepFrames.at(shownCells - 1));
    }
    QCOMPARE(passes.size(), 1);
    QCOMPARE(passes.first().at(0).toInt(), 2);
}

void TestRunController::smoothMotionPausesAndSwitchesAtAPass()
{
    Run r;
    qint64 now = 0;
    r.run.setMonotonicClock([&] { return now; });
    r.run.setFrameRequester([] {});
    r.run.setSpeed(5); // 100 ms a cell: 200 px/s
    r.run.setMotion(RunController::Motion::Smooth);
    r.run.setTypedText(QStringLiteral("AB"));
    QVERIFY(r.run.start());
    now += 35'000'000;
    r.run.frame();
    QCOMPARE(r.row.shift, 7);
    // A frame of the sequencer is a cell's travel: what a wait for a pass's end counts in.
    QCOMPARE(r.run.frameIntervalMs(), 100.0);
    r.run.setPixelsPerSecond(50);
    QCOMPARE(r.run.frameIntervalMs(), 400.0);
    r.run.setPixelsPerSecond(0);
    QVERIFY(r.run.pause());
    now += 5'000'000'000;
    r.run.frame();
    QCOMPARE(r.row.shift, 7);
    QCOMPARE(r.run.banner().framesShown(), 0);
    QVERIFY(r.run.resume());
    now += 10'000'000;
    r.run.frame();
    QCOMPARE(r.row.shift, 9);

    // Back to steps at the next pass: the timer ticks again, the row unshifted and 20 cells wide.
    r.run.setMotion(RunController::Motion::Step);
    QCOMPARE(r.run.shownMotion(), RunController::Motion::Smooth);
    for (int frame = 0; frame < 10'000 && r.run.banner().pass() == 1; ++frame) {
        now += 16'000'000;
        r.run.frame();
    }
    QCOMPARE(r.run.shownMotion(), RunController::Motion::Step);
    QCOMPARE(r.row.shift, 0);
    QCOMPARE(r.row.cellCount(), 20);
    QVERIFY(r.run.timer()->isActive());
    // A stopped banner asks for no frames.
    r.run.stop();
    QVERIFY(!r.run.timer()->isActive());
}

void TestRunController::scriptsSwitchTheSourceAsTheMenuDoes()
{
    Run r;
    // Stopped: a typed text from a script selects the Text source and starts nothing.
    r.run.setSource(Source::File);
    // Returns true although nothing runs: while stopped, success means that the text was taken
    // over.
    QVERIFY(r.run.useTypedText(QStringLiteral("T")));
    QCOMPARE(r.run.source(), Source::Text);
    QVERIFY(!r.run.isRunning());
    // A file from a script selects the File source, in the system's separators.
    const QString path = file(QStringLiteral("script.txt"), "S");
    QVERIFY(r.run.useTextFile(path));
    QCOMPARE(r.run.source(), Source::File);
    // On Windows the slashes of the path become backslashes; elsewhere the path is unchanged.
    QCOMPARE(r.run.textFile(), QDir::toNativeSeparators(path));
    QCOMPARE(r.events(), QString());
    // Running from the file, a typed text switches back and starts again on it.
    QVERIFY(r.startHeld());
    // setTypedText() alone would wait for the next pass. Here the source changes from File to Text
    // as well, which restarts the banner, so "TYPED" shows at once. The two starts are the one by
    // startHeld() and this restart.
    QVERIFY(r.run.useTypedText(QStringLiteral("TYPED")));
    QCOMPARE(r.run.source(), Source::Text);
    QCOMPARE(r.run.state().vantreltext, QStringLiteral("TYPED"));
    QCOMPARE(r.events(), QStringLiteral("started 2, stopped 1"));
    // A file that cannot be read stops the running banner, and says so.
    QVERIFY(!r.run.useTextFile(m_dir.filePath(QStringLiteral("missing.txt"))));
    QVERIFY(!r.run.isRunning());
    // Only the beginning is compared, as the path of the missing file follows it.
    QVERIFY(r.run.startFailure().startsWith(QStringLiteral("the text file cannot be read: ")));
}

// The application object created here gives the main thread an event dispatcher. Without one a
// QTimer cannot start, and the checks that the timer is active would fail.
QTEST_MAIN(TestRunController)
#include "tst_runcontroller.moc"
