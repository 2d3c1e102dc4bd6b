// SPDX-License-Identifier: MIT
#include "banner/glyphname.h"
#include "settings/settings.h"
#include "support/glyphfolder.h"
#include "support/remoterun.h"
#include "support/settingsstore.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using Remote::Command;
using Remote::Request;

// Drives banner runs through their local sockets and checks replies, events and the state of the
// run afterwards. A RemoteRun holds a run with its server and a fake row and window; clients,
// vantrel-ctl and launches of the real program talk to it. Those runs answer from the test's own
// thread, so waiting has to keep the event loop turning. Frames are mostly drawn by calling tick()
// with the timer stopped, which makes frame counts exact. initTestCase sets up private settings
// and a runtime folder before the first run. The metatype lets a Request be a table column.
Q_DECLARE_METATYPE(Request)

namespace {

// For commands whose other fields can stay at their defaults.
Request req(Command command)
{
    return Request{.command = command};
}

bool ok(const QJsonObject &reply)
{
    return isOk(reply);
}

// Gives the message of a refusal. For a reply that is ok the tests expect an empty string, which
// lets one comparison cover both outcomes.
QString error(const QJsonObject &reply)
{
    return failureIn(reply).message;
}

// One request on a connection of its own, and its reply.
QJsonObject call(const QString &instance, const Request &request)
{
    // The client lives as long as this function, so its connection does not go on occupying one of
    // the server's places after the reply.
    RemoteClient client(instance);
    return client.call(request);
}

// Runs vantrel-ctl to its end; its exit code, and what it printed.
struct Ctl
{
    // Stays at -1 for a program that crashed or was killed, which no normal exit of a Unix program
    // gives. The tests see 0 for done, 1 for a refusal by the banner, 2 for wrong arguments and 3
    // for no banner that answers.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Turns the event loop while the program runs. A plain waitForFinished() from the start would
// block the very thread that has to answer it, and both sides would wait until the time ran out.
Ctl runCtl(const QStringList &arguments)
{
    QProcess ctl;
    ctl.start(QStringLiteral(VANTREL_CTL), arguments);
    // The banners answer from this thread: keep its event loop running while vantrel-ctl talks.
    if (!QTest::qWaitFor([&] { return ctl.state() == QProcess::NotRunning; }, 30'000))
        ctl.kill();
    // Collects the program after a kill; if it has ended by itself this returns at once.
    ctl.waitForFinished(1000);
    // The exit code means something only after a normal exit, so a crash is turned into -1 here.
    return {ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1, ctl.readAllStandardOutput(),
            ctl.readAllStandardError()};
}

} // namespace

// Remote control of a banner's run through real local sockets, with no window: each command obeys
// the run's rules as the user's action does, the pass handshake comes exactly at the end of a pass,
// and the endpoint is the user's alone.
class TestRemoteControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test.
    void initTestCase();

    void statusDescribesTheRun();
    void startAndStop();
    void aFailedStartSaysWhy();
    void textWhileRunningShowsFromTheNextPass();
    void textSwitchesAFileSourceBack();
    void fileIsChosenAsBrowseChoosesIt();
    void aFileThatStopsTheBannerSaysSo();
    void aFileGoneWhileRunningIsTheFailure();
    void statusNamesTheCharactersWithoutGlyphs();
    void speedAndPictureFolder();
    void cellsWidenTheRowFromTheNextPass();
    void windowCommandsReachTheWindow();
    void aWindowThatCannotBePlacedRefusesOnlyPlacing();
    void quitClosesTheWindowOnceAnswered();
    void pauseKeepsTheFrameAndGoesOn();
    void pauseAndResumeNeedARunningBanner();
    void waitPassReturnsAtTheEndOfThePass_data();
    void waitPassReturnsAtTheEndOfThePass();
    void waitPassWaitsThroughAPause();
    void waitPassFailsWhenTheBannerStops();
    void watchReportsTheRunInOrder();
    void waitPassBeforeComesAheadOfTheEnd_data();
    void waitPassBeforeComesAheadOfTheEnd();
    void nextTextIsTakenWhenTheNextPassIsPrepared_data();
    void nextTextIsTakenWhenTheNextPassIsPrepared();
    void nextTextWhileStoppedOrReplaced();
    void nextTextAcrossTheLineEntersAsAStartWould_data();
    void nextTextAcrossTheLineEntersAsAStartWould();
    void clientsThatTakeNoReplyGiveTheirPlaceUp();
    void heldSessionsHaveTheirOwnBound_data();
    void heldSessionsHaveTheirOwnBound();
    void aFirstLineBeyondTheShortPlaces_data();
    void aFirstLineBeyondTheShortPlaces();
    void badRequestsAreAnsweredAndDropped_data();
    void badRequestsAreAnsweredAndDropped();
    void twoInstancesSideBySide();
    void listShowsThisUsersBanners();
    void aSecondLaunchHandsItsOptionsOver();
    void aStaleSocketIsTakenOver();
    void aDeletedSocketIsMadeAgain_data();
    void aDeletedSocketIsMadeAgain();
    void aNameTakenMeanwhileIsLeftToItsBanner();
    void aKilledBannerIsTakenOver();
    void aRunningInstanceIsNotTakenOver();
    void aLaunchWaitsForTheBannerThatIsStarting_data();
    void aLaunchWaitsForTheBannerThatIsStarting();
    void aBannerInItsChooserSaysItIsStarting();
    void aCrowdOfLaunchesMakesOneBanner();
    void aNameLockedByAnotherProgramIsRefused();
    void anotherUserCannotConnect();

private:
    // Removed with its contents when the test object goes, as is the folder below.
    QTemporaryDir m_settingsDir;
    // One folder for the files of several tests, so each test picks names of its own. A leftover
    // of the same name would make mkfifo fail, for one.
    QTemporaryDir m_files;
    // A pointer, so that the folder is made in initTestCase and not together with the test object.
    // Members are destroyed in reverse order, so it goes before the two folders above.
    std::unique_ptr<RuntimeDir> m_runtime;
};

void TestRemoteControl::initTestCase()
{
    // This has to come before the first RemoteRun, so that no run reads or writes the user's own
    // settings or puts its socket among the user's banners.
    isolateSettings(m_settingsDir);
    m_runtime = std::make_unique<RuntimeDir>();
    QVERIFY(m_files.isValid());
}

void TestRemoteControl::statusDescribesTheRun()
{
    RemoteRun r;
    // The first status comes from a banner that has not started, so it shows the defaults, such as
    // 300 ms a frame.
    const QJsonObject reply = call(r.instance, req(Command::Status));
    QVERIFY(ok(reply));
    Remote::Status status = statusIn(reply);
    QCOMPARE(status.running, false);
    QCOMPARE(status.paused, false);
    QCOMPARE(status.source, Remote::Status::Source::Text);
    QCOMPARE(status.speed, 300);
    QCOMPARE(status.instance, r.instance);
    QCOMPARE(status.pid, QCoreApplication::applicationPid());
    QCOMPARE(status.pictureFolder, QStringLiteral("/glyphs/"));
    QCOMPARE(status.compact, false);

    // startHeld types the text, starts the run and keeps the timer still, so the frames counted
    // below are just the three ticks of the loop.
    r.startHeld(QStringLiteral("Hi /t"));
    for (int i = 0; i < 3; ++i)
        r.run.tick();
    status = statusIn(call(r.instance, req(Command::Status)));
    QCOMPARE(status.running, true);
    QCOMPARE(status.mode, 1);
    QCOMPARE(status.position, 3);
    QCOMPARE(status.text, QStringLiteral("Hi /t"));
    // The token is expanded when the pass is prepared: status gives the text as typed and as shown
    // side by side. The test clock stands at 9:05.
    QCOMPARE(status.prepared, QStringLiteral("Hi 9:05 AM"));
    QCOMPARE(status.pass, 1);
    // The prepared text has 10 characters and the row 20 cells; a pass takes the length plus the
    // cells less one, 29 frames.
    QCOMPARE(status.frames, 10 + 19);
    QCOMPARE(status.shown, 3);
    // Three of 29 frames are shown, so 26 are left, at 300 ms each: 7800 ms.
    QCOMPARE(status.remainingMs, qint64((29 - 3) * 300));
}

void TestRemoteControl::startAndStop()
{
    RemoteRun r;
    r.run.setTypedText(QStringLiteral("AB"));
    QVERIFY(ok(call(r.instance, req(Command::Start))));
    QVERIFY(r.run.isRunning());
    QVERIFY(r.run.timer()->isActive());
    QCOMPARE(r.run.timer()->interval(), 300);
    // Start while running changes nothing.
    r.run.tick();
    QVERIFY(ok(call(r.instance, req(Command::Start))));
    // A second start of the run would have put the frame count back to 0; it still stands at the
    // one tick made before.
    QCOMPARE(r.run.banner().pass(), 1);
    QCOMPARE(r.run.banner().framesShown(), 1);

    QVERIFY(ok(call(r.instance, req(Command::Stop))));
    QVERIFY(!r.run.isRunning());
    QVERIFY(!r.run.timer()->isActive());
    // Stop when stopped is no failure.
    QVERIFY(ok(call(r.instance, req(Command::Stop))));
}

// Three reasons in turn: no file chosen, a chosen file that is gone, and a picture folder without
// the blank glyph. Each is set up so that the one before no longer applies.
void TestRemoteControl::aFailedStartSaysWhy()
{
    RemoteRun r;
    r.run.setSource(Source::File);
    QJsonObject reply = call(r.instance, req(Command::Start));
    QVERIFY(!ok(reply));
    QCOMPARE(error(reply), QStringLiteral("Start failed: no text file is chosen"));
    QVERIFY(!r.run.isRunning());

    const QString file = putFile(m_files.filePath(QStringLiteral("gone.txt")), "x");
    // The file exists while it is chosen and is removed afterwards, so it is the Start that finds
    // it missing and not the choice.
    r.run.setTextFile(file);
    QFile::remove(file);
    reply = call(r.instance, req(Command::Start));
    QCOMPARE(error(reply), QStringLiteral("Start failed: the text file cannot be read: ") + file);

    r.run.setSource(Source::Text);
    // Makes the fake row report the blank glyph as missing. The source went back to Text first, or
    // the missing file would be named instead.
    r.row.missing.insert(BlankGlyph.toString());
    reply = call(r.instance, req(Command::Start));
    QCOMPARE(error(reply),
             QStringLiteral("Start failed: the picture folder has no readable space.bmp: /glyphs/"));
    QVERIFY(!r.run.isRunning());
}

void TestRemoteControl::textWhileRunningShowsFromTheNextPass()
{
    RemoteRun r;
    r.startHeld(QStringLiteral("AB"));
    QVERIFY(ok(call(r.instance, Request{.command = Command::Text, .text = QStringLiteral("XYZ")})));
    // The new text is taken into the run's settings at once, while the pass on show keeps the text
    // it was prepared with.
    QCOMPARE(r.run.typedText(), QStringLiteral("XYZ"));
    QCOMPARE(r.run.state().vantreltext, QStringLiteral("AB"));
    QVERIFY(r.run.isRunning());
    // Ends with the tick that closes the first pass, as the pass number then goes to 2.
    while (r.run.banner().pass() == 1)
        r.run.tick();
    QCOMPARE(r.run.state().vantreltext, QStringLiteral("XYZ"));
}

void TestRemoteControl::textSwitchesAFileSourceBack()
{
    RemoteRun r;
    r.run.setSource(Source::File);
    r.run.setTextFile(putFile(m_files.filePath(QStringLiteral("t.txt")), "FILE"));
    QVERIFY(r.run.start());
    QCOMPARE(r.run.state().vantreltext, QStringLiteral("FILE"));
    // One frame is shown before the request, so the count of 0 at the end proves a new start and
    // not a run that went on.
    r.run.tick();
    // Made after the source was set to File, so it counts just the switch that the request causes.
    QSignalSpy sources(&r.run, &RunController::sourceChanged);
    QVERIFY(ok(call(r.instance, Request{.command = Command::Text, .text = QStringLiteral("TYPED")})));
    // As switching to Text does while running: stopped, switched, started again.
    QCOMPARE(r.run.source(), Source::Text);
    QCOMPARE(sources.size(), 1);
    QVERIFY(r.run.isRunning());
    QCOMPARE(r.run.state().vantreltext, QStringLiteral("TYPED"));
    QCOMPARE(r.run.banner().framesShown(), 0);
}

void TestRemoteControl::fileIsChosenAsBrowseChoosesIt()
{
    RemoteRun r;
    const QString path = putFile(m_files.filePath(QStringLiteral("feed.txt")), "FED");

    // Choosing a file for a stopped banner switches its source but does not start it.
    QVERIFY(ok(call(r.instance, Request{.command = Command::File, .path = path})));
    QCOMPARE(r.run.source(), Source::File);
    QCOMPARE(r.run.textFile(), QDir::toNativeSeparators(path));
    QVERIFY(!r.run.isRunning());

    // While running: stopped, chosen, started again with the new file.
    r.run.setTextFile(putFile(m_files.filePath(QStringLiteral("other.txt")), "OTHER"));
    QVERIFY(r.run.start());
    // The spies come after the test's own Start, so the one start and the one stop they count are
    // the restart around the new choice.
    QSignalSpy started(&r.run, &RunController::started);
    QSignalSpy stopped(&r.run, &RunController::stopped);
    QVERIFY(ok(call(r.instance, Request{.command = Command::File, .path = path})));
    QVERIFY(r.run.isRunning());
    QCOMPARE(started.size(), 1);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(r.run.state().vantreltext, QStringLiteral("FED"));

    // A path that does not exist or is a folder is refused before anything is touched: the chosen
    // file and the run are the same afterwards.
    const QJsonObject reply =
        call(r.instance, Request{.command = Command::File, .path = QStringLiteral("/no/such/file.txt")});
    QCOMPARE(error(reply), QStringLiteral("no such file: /no/such/file.txt"));
    const QString folder = QFileInfo(path).absolutePath();
    QCOMPARE(error(call(r.instance, Request{.command = Command::File, .path = folder})),
             folder + " is a folder, not a text file");
    QCOMPARE(r.run.textFile(), QDir::toNativeSeparators(path));
    QVERIFY(r.run.isRunning());
}

void TestRemoteControl::aFileThatStopsTheBannerSaysSo()
{
    // A file that exists but cannot be read as text: the banner was running, and is stopped now.
    RemoteRun r;
    r.startHeld(QStringLiteral("AB"));
    // A named pipe passes a check for existence, but opening one to read waits until somebody
    // writes. The test would hang here if the banner simply opened it.
    const QString fifo = m_files.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QJsonObject reply = call(r.instance, Request{.command = Command::File, .path = fifo});
    QVERIFY(!ok(reply));
    QCOMPARE(error(reply), QStringLiteral("Start failed: the text file cannot be read: ") + fifo);
    QVERIFY(!r.run.isRunning());
    // The choice stands even though the Start after it failed, so a later Start meets the same
    // file.
    QCOMPARE(r.run.textFile(), fifo);
    // While stopped, choosing it stops nothing and is no failure.
    QVERIFY(ok(call(r.instance, Request{.command = Command::File, .path = fifo})));
}

void TestRemoteControl::aFileGoneWhileRunningIsTheFailure()
{
    RemoteRun r;
    const QString file = putFile(m_files.filePath(QStringLiteral("vanishing.txt")), "A");
    QVERIFY(r.run.useTextFile(file));
    QVERIFY(ok(call(r.instance, req(Command::Status))));
    QCOMPARE(statusIn(call(r.instance, req(Command::Status))).failure, std::nullopt);
    // The watcher is connected before the Start, so its first line is the reply and the events of
    // the whole run follow in order.
    RemoteClient watcher(r.instance);
    watcher.send(req(Command::Watch));
    QVERIFY(watcher.waitForLines(1));

    QVERIFY(r.run.start());
    r.run.timer()->stop();
    QFile::remove(file);
    // Bounded by a count and by the run itself: the banner stops at the end of the pass, when it
    // reads the file again for the next one.
    for (int i = 0; i < 21 && r.run.isRunning(); ++i)
        r.run.tick();
    QVERIFY(!r.run.isRunning());
    const QString why = QStringLiteral("the text file is gone: ") + file;
    // Five lines: the reply, then started, pass started, pass ended and stopped. The last is at
    // index 4 and carries the reason.
    QVERIFY(watcher.waitForLines(5));
    const QJsonObject stopped = watcher.lines.at(4);
    QCOMPARE(eventIn(stopped).kind, Remote::Event::Kind::Stopped);
    QCOMPARE(eventIn(stopped).failure, why);
    // The reason outlives the event: a client that was not watching can still ask for it.
    QCOMPARE(statusIn(call(r.instance, req(Command::Status))).failure, why);

    // Until a Start succeeds; a Stop of its own then says no failure.
    putFile(m_files.filePath(QStringLiteral("vanishing.txt")), "A");
    QVERIFY(ok(call(r.instance, req(Command::Start))));
    QCOMPARE(statusIn(call(r.instance, req(Command::Status))).failure, std::nullopt);
    QVERIFY(ok(call(r.instance, req(Command::Stop))));
    // Three more lines than before: started, pass started and stopped. That puts the second stop
    // at index 7, and as it was asked for it names no failure.
    QVERIFY(watcher.waitForLines(8));
    QCOMPARE(eventIn(watcher.lines.at(7)).kind, Remote::Event::Kind::Stopped);
    QCOMPARE(eventIn(watcher.lines.at(7)).failure, std::nullopt);
}

void TestRemoteControl::statusNamesTheCharactersWithoutGlyphs()
{
    RemoteRun r;
    // The folder has pictures for the space and for A alone, so the other characters of the text
    // are without one.
    const GlyphFolder glyphs(QStringList{BlankGlyph.toString(), QStringLiteral("A.bmp")});
    r.run.setPictureFolder(glyphs.path());
    r.startHeld(QString::fromUtf8("A \u041f\u0440\u0438 A \u4f60"));
    // The missing characters come once each, in the order they first appear in the text.
    QCOMPARE(statusIn(call(r.instance, req(Command::Status))).missing,
             QString::fromUtf8("\u041f\u0440\u0438\u4f60"));
    r.run.stop();
    // In a folder that does not exist A is missing too. It is listed once although the text has it
    // twice, and the spaces are still left out.
    r.run.setPictureFolder(QDir(glyphs.path()).filePath(QStringLiteral("nowhere/")));
    QCOMPARE(statusIn(call(r.instance, req(Command::Status))).missing,
             QString::fromUtf8("A\u041f\u0440\u0438\u4f60"));
}

void TestRemoteControl::speedAndPictureFolder()
{
    RemoteRun r;
    QSignalSpy speeds(&r.run, &RunController::speedChanged);
    // Speeds are indexes, not times: index 6 is the fastest and stands for a tick each
    // millisecond.
    QVERIFY(ok(call(r.instance, Request{.command = Command::Speed, .speed = 6})));
    QCOMPARE(r.run.speedIndex(), 6);
    QCOMPARE(r.run.state().speed, 1);
    QCOMPARE(speeds.size(), 1);

    GlyphFolder other;
    QVERIFY(ok(call(r.instance, Request{.command = Command::PictureFolder, .path = other.path()})));
    // The run keeps the folder in the form the settings store, from an absolute path, so the
    // expected value has to go through folderValue as well.
    QCOMPARE(r.run.pictureFolder(), Settings::folderValue(QDir(other.path()).absolutePath()));
    QCOMPARE(error(call(r.instance,
                        Request{.command = Command::PictureFolder, .path = QStringLiteral("/no/such/dir")})),
             QStringLiteral("no such folder: /no/such/dir"));

    // A folder the banner could not start from is taken only when forced.
    QTemporaryDir empty;
    // The folder exists but holds no space.bmp. Asked through vantrel-ctl, so the hint at --force,
    // the exit code 1 and the error stream are checked together.
    const Ctl refused = runCtl({"--instance", r.instance, "picture-folder", empty.path()});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.err,
             QStringLiteral("vantrel-ctl: no space.bmp in %1, so the banner could not start from it "
                            "(--force takes it all the same)\n")
                 .arg(empty.path())
                 .toLocal8Bit());
    // The refusal left the folder chosen before in place.
    QCOMPARE(r.run.pictureFolder(), Settings::folderValue(QDir(other.path()).absolutePath()));
    QCOMPARE(runCtl({"--instance", r.instance, "picture-folder", "--force", empty.path()}).exitCode, 0);
    QCOMPARE(r.run.pictureFolder(), Settings::folderValue(QDir(empty.path()).absolutePath()));
}

void TestRemoteControl::cellsWidenTheRowFromTheNextPass()
{
    RemoteRun r;
    r.startHeld(QStringLiteral("ABC"));
    r.run.tick();
    QCOMPARE(runCtl({"--instance", r.instance, "cells", "30"}).exitCode, 0);
    // Status gives the width asked for, not the width on show, so the two differ until the pass
    // ends.
    QCOMPARE(statusIn(call(r.instance, req(Command::Status))).cells, 30);
    // The pass under way keeps its 20 cells to its last frame.
    QCOMPARE(r.row.cellCount(), 20);
    // Starts at 1 because one frame was drawn above: 3 characters + 19 make 22 frames in all, and
    // the last of them brings the second pass.
    for (int frame = 1; frame < 3 + 19; ++frame)
        r.run.tick();
    QCOMPARE(r.run.banner().pass(), 2);
    QCOMPARE(r.row.cellCount(), 30);
    // With 30 cells a pass of the same text takes 3 + 29 = 32 frames.
    QCOMPARE(r.run.banner().passFrames(), 3 + 29);
    r.run.tick();
    // The text enters at the right edge: the first frame has 29 empty cells and then the first
    // letter.
    QCOMPARE(r.row.text(), QString(29, u' ') + u'A');
    // The window, where there is one, keeps whether its row fills its monitor: a number ends it.
    QCOMPARE(r.window.calls, QStringList{QStringLiteral("fill off")});
    QVERIFY(ok(call(r.instance, Request{.command = Command::Cells, .cells = Remote::FillCells})));
    QCOMPARE(r.window.calls.constLast(), QStringLiteral("fill on"));
    RemoteRun windowless(uniqueInstance(QStringLiteral("windowless")));
    // A second Control over the same run, without a window and called directly instead of through
    // the socket.
    Remote::Control bare(windowless.run, nullptr, windowless.instance);
    // Filling a monitor needs a window to fill it with, so this is refused, while a plain number
    // of cells below is taken without one.
    QCOMPARE(failureIn(bare.run(Request{.command = Command::Cells, .cells = Remote::FillCells})).kind,
             Remote::Failure::Kind::NoWindow);
    QCOMPARE(statusIn(bare.run(Request{.command = Command::Cells, .cells = 7})).cells, 7);
    QCOMPARE(windowless.row.cellCount(), 7);
    // vantrel-ctl turns these down as wrong arguments, hence 2 and not the 1 of a request the
    // banner refuses.
    for (const char *bad : {"0", "1001", "many"})
        QCOMPARE(runCtl({"--instance", r.instance, "cells", bad}).exitCode, 2);

    // A zoom, as a width, waits for the next pass of a running banner, and is taken at once by a
    // stopped one.
    QSignalSpy zooms(&r.run, &RunController::zoomChanged);
    // The spy above was made before the request. The zoom asked for shows in status now, and the
    // zoom on show, with its one signal, changes when the next pass begins.
    QCOMPARE(runCtl({"--instance", r.instance, "zoom", "3"}).exitCode, 0);
    QCOMPARE(statusIn(call(r.instance, req(Command::Status))).zoom, 3);
    QCOMPARE(r.run.shownZoom(), 1);
    const int pass = r.run.banner().pass();
    while (r.run.banner().pass() == pass)
        r.run.tick();
    QCOMPARE(r.run.shownZoom(), 3);
    QCOMPARE(zooms.size(), 1);
    r.run.stop();
    QVERIFY(ok(call(r.instance, Request{.command = Command::Zoom, .zoom = 2})));
    QCOMPARE(r.run.shownZoom(), 2);
    QCOMPARE(runCtl({"--instance", r.instance, "zoom", "9"}).exitCode, 2);
}

void TestRemoteControl::windowCommandsReachTheWindow()
{
    RemoteRun r;
    QVERIFY(ok(call(r.instance, req(Command::Shrink))));
    QCOMPARE(statusIn(call(r.instance, req(Command::Status))).compact, true);
    QVERIFY(ok(call(r.instance, req(Command::Restore))));
    QVERIFY(ok(call(r.instance, req(Command::Show))));
    // The fake window notes each call as a line of text, so this checks the order of the commands
    // as well as their arrival.
    QCOMPARE(r.window.calls, (QStringList{"shrink", "restore", "show"}));
    QCOMPARE(statusIn(call(r.instance, req(Command::Status))).compact, false);

    // Where it stands, and what status says of it.
    QVERIFY(ok(call(r.instance, Request{.command = Command::Move, .point = QPoint(-5, 30)})));
    QVERIFY(ok(call(
        r.instance,
        Request{.command = Command::At, .place = QStringLiteral("top"), .screen = QStringLiteral("2")})));
    QVERIFY(ok(call(r.instance, Request{.command = Command::OnTop, .onTop = true})));
    QVERIFY(ok(call(r.instance, Request{.command = Command::Dock,
                                        .edge = QStringLiteral("bottom"),
                                        .along = QStringLiteral("left")})));
    // The first three calls were compared above; mid(3) leaves the four about its place.
    QCOMPARE(r.window.calls.mid(3), (QStringList{"move -5,30", "at top 2", "on-top on", "dock bottom left"}));
    const Remote::WindowPlace window = statusIn(call(r.instance, req(Command::Status))).window.value();
    QCOMPARE(window.x, -5);
    QCOMPARE(window.y, 30);
    QCOMPARE(window.width, 402);
    QCOMPARE(window.screen, QStringLiteral("FAKE-1"));
    QCOMPARE(window.onTop, true);
    // The fake notes the dock call without moving, so the place it reports is not a docked one.
    // Status repeats what the window says and not what was last asked of it.
    QCOMPARE(window.docked, QString());
    // What the window cannot do, it says, and the client hears.
    r.window.problem = QStringLiteral("no monitor \"7\"");
    // The window's own words reach the client as the failure, without anything added.
    QCOMPARE(error(call(r.instance, Request{.command = Command::At,
                                            .place = QStringLiteral("top"),
                                            .screen = QStringLiteral("7")})),
             QStringLiteral("no monitor \"7\""));
    // The run is no concern of theirs.
    QVERIFY(!r.run.isRunning());
}

void TestRemoteControl::aWindowThatCannotBePlacedRefusesOnlyPlacing()
{
    RemoteRun r;
    // The fake now behaves as a window on a system where programs cannot place their windows.
    r.window.unplaceable = QStringLiteral("placing windows needs X11");
    r.window.where.positionKnown = false;
    const Request placing[] = {
        {.command = Command::Move, .point = QPoint(1, 2)},
        {.command = Command::At, .place = QStringLiteral("top")},
        {.command = Command::OnTop, .onTop = true},
        {.command = Command::Dock, .edge = QStringLiteral("top")},
    };
    // These have to be refused before they reach the window: the list of calls compared below
    // holds none of them.
    for (const Request &request : placing)
        QCOMPARE(error(call(r.instance, request)), QStringLiteral("placing windows needs X11"));
    // What asks for no place is taken: it holds already.
    QVERIFY(ok(call(r.instance, Request{.command = Command::OnTop, .onTop = false})));
    QVERIFY(ok(call(r.instance, Request{.command = Command::Dock, .edge = QStringLiteral("off")})));
    QVERIFY(ok(call(r.instance, req(Command::Shrink))));
    QCOMPARE(r.window.calls, (QStringList{"on-top off", "dock off", "shrink"}));
    // Its size it knows, its place it does not.
    const Remote::WindowPlace window = statusIn(call(r.instance, req(Command::Status))).window.value();
    // An unknown position is left out of the status. A 0 in its place would read as the corner of
    // the desktop.
    QCOMPARE(window.x, std::nullopt);
    QCOMPARE(window.y, std::nullopt);
    QCOMPARE(window.width, 402);
}

void TestRemoteControl::quitClosesTheWindowOnceAnswered()
{
    RemoteRun r;
    RemoteClient client(r.instance);
    // Sent without call(), so that the same connection can be watched for the answer first and the
    // window for its closing after.
    client.send(req(Command::Quit));
    QVERIFY(client.waitForLines(1));
    QVERIFY(ok(client.lines.constFirst()));
    // The close comes later through the event loop, which gives the reply time to leave; closing
    // first could cut the client off without an answer.
    QVERIFY(QTest::qWaitFor([&] { return r.window.calls.contains(QStringLiteral("close")); }, 10'000));
    QCOMPARE(r.window.calls, QStringList{QStringLiteral("close")});
}

void TestRemoteControl::pauseKeepsTheFrameAndGoesOn()
{
    RemoteRun r;
    r.startHeld(QStringLiteral("ABCDE"));
    for (int i = 0; i < 3; ++i)
        r.run.tick();
    const QString frame = r.row.text();
    // The timer was held by startHeld. It runs here so that there is something for the pause to
    // stop.
    r.run.timer()->start();

    QSignalSpy paused(&r.run, &RunController::paused);
    QJsonObject reply = call(r.instance, req(Command::Pause));
    QVERIFY(ok(reply));
    QCOMPARE(statusIn(reply).paused, true);
    QCOMPARE(statusIn(reply).running, true);
    QCOMPARE(paused.size(), 1);
    QVERIFY(!r.run.timer()->isActive());
    // A tick that still comes changes nothing: the frame and the position stay.
    const int loads = r.row.loads;
    // Stands for a timeout that was already on its way when the pause came. The count of loaded
    // pictures shows that nothing was drawn again.
    r.run.tick();
    QCOMPARE(r.row.loads, loads);
    QCOMPARE(r.row.text(), frame);
    QCOMPARE(r.run.state().position, 3);
    QCOMPARE(r.run.banner().framesShown(), 3);
    // Pausing a paused banner is no failure; speed may change meanwhile.
    QVERIFY(ok(call(r.instance, req(Command::Pause))));
    QCOMPARE(paused.size(), 1);
    // A change of speed sets the timer's interval, which must not set a paused banner going.
    QVERIFY(ok(call(r.instance, Request{.command = Command::Speed, .speed = 5})));
    QVERIFY(!r.run.timer()->isActive());

    QSignalSpy ticks(r.run.timer(), &QTimer::timeout);
    reply = call(r.instance, req(Command::Resume));
    QCOMPARE(statusIn(reply).paused, false);
    QVERIFY(r.run.timer()->isActive());
    // Index 5 is 100 ms a frame: the speed changed during the pause is in force once the banner
    // resumes.
    QCOMPARE(r.run.timer()->interval(), 100);
    // Stopped again so that the next frame is the test's own tick: three frames before the pause
    // and this one make 4.
    r.run.timer()->stop();
    r.run.tick();
    QCOMPARE(r.run.banner().framesShown(), 4);
    QCOMPARE(r.run.state().position, 4);
    QCOMPARE(r.run.banner().pass(), 1);

    // Stop while paused is Stop.
    QVERIFY(r.run.pause());
    // Stopping ends the pause as well. Otherwise the next Start could find the banner paused
    // already.
    QSignalSpy stopped(&r.run, &RunController::stopped);
    QVERIFY(ok(call(r.instance, req(Command::Stop))));
    QCOMPARE(stopped.size(), 1);
    QVERIFY(!r.run.isRunning());
    QVERIFY(!r.run.isPaused());
}

void TestRemoteControl::pauseAndResumeNeedARunningBanner()
{
    RemoteRun r;
    QCOMPARE(error(call(r.instance, req(Command::Pause))), QStringLiteral("the banner is not running"));
    QCOMPARE(error(call(r.instance, req(Command::Resume))), QStringLiteral("the banner is not running"));
    // Now the banner runs, and the same command that was refused above is taken even with no pause
    // to end.
    r.startHeld(QStringLiteral("AB"));
    // Resuming a banner that runs is no failure.
    QVERIFY(ok(call(r.instance, req(Command::Resume))));
    QVERIFY(!r.run.isPaused());
}

void TestRemoteControl::waitPassReturnsAtTheEndOfThePass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("passes");
    // The rows cover a text that fits the row, several passes in one wait, a text longer than the
    // 20 cells and an empty text, which has passes too.
    QTest::newRow("short, one pass") << QStringLiteral("AB") << 1;
    QTest::newRow("short, three passes") << QStringLiteral("ABCDE") << 3;
    QTest::newRow("long") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY") << 1;
    QTest::newRow("empty") << QString() << 2;
}

void TestRemoteControl::waitPassReturnsAtTheEndOfThePass()
{
    QFETCH(QString, text);
    QFETCH(int, passes);
    RemoteRun r;
    r.startHeld(text);
    // Asked after the start, since the position the run starts from enters into the length of a
    // pass. For "AB" it comes to 21.
    const int framesPerPass = Banner::framesPerPass(r.run.state().position, int(text.size()));
    RemoteClient waiter(r.instance);
    waiter.send(Request{.command = Command::WaitPass, .passes = passes});
    // The request has to be held by the server before the first tick. Frames drawn earlier would
    // not be part of the wait, and the count below would be off.
    QTRY_COMPARE_WITH_TIMEOUT(heldSessionCount(r.server), 1, 10'000);

    QSignalSpy ended(&r.run, &RunController::passEnded);
    int ticks = 0;
    // The loop ends in the very tick that lets the waiter go, as no events are handled in between.
    // The 5 extra ticks make a missing answer fail the comparison instead of looping on.
    while (heldSessionCount(r.server) == 1 && ticks < passes * framesPerPass + 5) {
        r.run.tick();
        ++ticks;
    }
    QCOMPARE(ticks, passes * framesPerPass);
    QVERIFY(waiter.waitForLines(1));
    QCOMPARE(ended.size(), passes);
    QVERIFY(ok(waiter.lines.constFirst()));
    // The wait began in pass 1, so the last pass waited for has the same number as the passes
    // asked for.
    QCOMPARE(reachedIn(waiter.lines.constFirst()).pass, passes);
    // A wait has one answer, and the server closes the connection after it.
    QVERIFY(waiter.waitForClose());
}

void TestRemoteControl::waitPassWaitsThroughAPause()
{
    RemoteRun r;
    r.startHeld(QStringLiteral("A"));
    RemoteClient waiter(r.instance);
    waiter.send(Request{.command = Command::WaitPass, .passes = 1});
    QTRY_COMPARE_WITH_TIMEOUT(heldSessionCount(r.server), 1, 10'000);
    QVERIFY(ok(call(r.instance, req(Command::Pause))));
    QVERIFY(ok(call(r.instance, req(Command::Resume))));
    // The pause and the resume each came on a connection of their own and have been answered; the
    // waiter is still held and has heard nothing.
    QCOMPARE(heldSessionCount(r.server), 1);
    QVERIFY(waiter.lines.isEmpty());
    QVERIFY(waiter.isConnected());
    for (int i = 0; i < 21; ++i)
        r.run.tick();
    QVERIFY(waiter.waitForLines(1));
    QVERIFY(ok(waiter.lines.constFirst()));
}

void TestRemoteControl::waitPassFailsWhenTheBannerStops()
{
    RemoteRun r;
    // With no run there is no pass to wait for, so the request is refused at once and not held
    // until some later Start.
    QCOMPARE(error(call(r.instance, Request{.command = Command::WaitPass, .passes = 1})),
             QStringLiteral("the banner is not running"));

    r.startHeld(QStringLiteral("AB"));
    RemoteClient waiter(r.instance);
    waiter.send(Request{.command = Command::WaitPass, .passes = 1});
    QTRY_COMPARE_WITH_TIMEOUT(heldSessionCount(r.server), 1, 10'000);
    r.run.tick();
    // Stops in the middle of the pass. The waiter has to be told, or it would wait for an end that
    // cannot come.
    r.run.stop();
    QVERIFY(waiter.waitForLines(1));
    QCOMPARE(error(waiter.lines.constFirst()), QStringLiteral("the banner stopped"));
}

void TestRemoteControl::watchReportsTheRunInOrder()
{
    RemoteRun r;
    RemoteClient watcher(r.instance);
    watcher.send(req(Command::Watch));
    QVERIFY(watcher.waitForLines(1));
    QVERIFY(ok(watcher.lines.constFirst()));

    r.startHeld(QStringLiteral("A"));
    for (int i = 0; i < 21; ++i)
        r.run.tick();
    // Pause, resume and stop are called on the run itself, so a watcher also hears of what is done
    // without a remote command.
    QVERIFY(r.run.pause());
    QVERIFY(r.run.resume());
    r.run.stop();
    // One reply and seven events.
    QVERIFY(watcher.waitForLines(8));
    QStringList events;
    for (qsizetype i = 1; i < watcher.lines.size(); ++i)
        events.append(eventSummary(watcher.lines.at(i)));
    // The number after each event is its pass, and events that belong to no pass show 0. The end
    // of one pass comes before the start of the next.
    QCOMPARE(events, (QStringList{"started 0", "pass-started 1", "pass-ended 1", "pass-started 2", "paused 0",
                                  "resumed 0", "stopped 0"}));
    // Index 4 is the fourth event, the start of pass 2, since index 0 is the reply. It tells what
    // the pass shows and how many frames it takes.
    const Remote::Event second = eventIn(watcher.lines.at(4));
    QCOMPARE(second.prepared, QStringLiteral("A"));
    QCOMPARE(second.frames, 21);
    // A watcher is not let go when the banner stops, so it can follow the next run too.
    QVERIFY(watcher.isConnected());
}

void TestRemoteControl::waitPassBeforeComesAheadOfTheEnd_data()
{
    // "AB" takes 21 frames a pass at 300 ms: 6300 ms.
    QTest::addColumn<int>("ticksFirst"); // frames shown before the request
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("ticks");     // frames shown when the reply comes
    QTest::addColumn<int>("pass");      // the pass it names
    QTest::addColumn<int>("remaining"); // ms it says are left
    // 900 ms are three frames of 300, so the reply comes with 21 - 3 = 18 frames shown.
    QTest::newRow("three frames ahead") << 0 << 1 << 900 << 18 << 1 << 900;
    // 1000 ms is more than three frames and less than four. It is rounded up to four, 1200 ms, so
    // the notice is never shorter than asked: 21 - 4 = 17 frames shown.
    QTest::newRow("between two frames: the frame before") << 0 << 1 << 1000 << 17 << 1 << 1200;
    // Rounded up as well: 100 ms become one frame of 300, with 20 frames shown.
    QTest::newRow("less than a frame: one frame ahead") << 0 << 1 << 100 << 20 << 1 << 300;
    // The first pass goes by whole, 21 frames, and the notice comes 18 frames into the second.
    QTest::newRow("the second pass") << 0 << 2 << 900 << 21 + 18 << 2 << 900;
    // After 19 frames 600 ms are left, less than the 900 asked for. This pass can no longer give
    // the notice, so the wait goes on to pass 2.
    QTest::newRow("asked within the notice: the next pass") << 19 << 1 << 900 << 21 + 18 << 2 << 900;
    // 7000 ms is more than the 6300 of a whole pass. The earliest moment is the start of the pass,
    // after the 21 frames of the first, with all 6300 ms left.
    QTest::newRow("longer than a pass: when the next begins") << 1 << 1 << 7000 << 21 << 2 << 6300;
}

void TestRemoteControl::waitPassBeforeComesAheadOfTheEnd()
{
    QFETCH(int, ticksFirst);
    QFETCH(int, passes);
    QFETCH(int, before);
    QFETCH(int, ticks);
    QFETCH(int, pass);
    QFETCH(int, remaining);
    RemoteRun r;
    r.startHeld(QStringLiteral("AB"));
    // Counts the frames from the start of the run, those before the request included, so it can be
    // compared with the table directly.
    int shown = 0;
    for (; shown < ticksFirst; ++shown)
        r.run.tick();
    RemoteClient waiter(r.instance);
    Request request = Request{.command = Command::WaitPass, .passes = passes};
    request.before = before;
    waiter.send(request);
    QTRY_COMPARE_WITH_TIMEOUT(heldSessionCount(r.server), 1, 10'000);
    // The server lets the client go within the tick that reaches the notice, so the count stops on
    // that frame. The margin of 5 ends the loop if it does not.
    while (heldSessionCount(r.server) == 1 && shown < ticks + 5) {
        r.run.tick();
        ++shown;
    }
    QCOMPARE(shown, ticks);
    QVERIFY(waiter.waitForLines(1));
    const QJsonObject reply = waiter.lines.constFirst();
    QVERIFY(ok(reply));
    QCOMPARE(reachedIn(reply).pass, pass);
    QCOMPARE(reachedIn(reply).remainingMs, qint64(remaining));
}

void TestRemoteControl::nextTextIsTakenWhenTheNextPassIsPrepared_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<int>("pass");     // the first that shows it
    QTest::addColumn<int>("restarts"); // Stop and Start it took
    // The text is taken into the run as it goes: the second pass shows it, and nothing is stopped
    // or started.
    QTest::newRow("the Text source") << false << 2 << 0;
    // As the window switches source, between runs; the pass the file prepared is never shown.
    QTest::newRow("the File source: switched as between runs") << true << 1 << 1;
}

void TestRemoteControl::nextTextIsTakenWhenTheNextPassIsPrepared()
{
    QFETCH(bool, fromFile);
    QFETCH(int, pass);
    QFETCH(int, restarts);
    RemoteRun r;
    if (fromFile) {
        r.run.setSource(Source::File);
        r.run.setTextFile(putFile(m_files.filePath(QStringLiteral("next.txt")), "AB"));
        // startHeld would type a text, so the file's run is started by hand and its timer stopped
        // by hand as well.
        QVERIFY(r.run.start());
        r.run.timer()->stop();
    } else {
        r.startHeld(QStringLiteral("AB"));
    }
    r.run.tick();
    // The spies are made after the first start, so they see just what the handed-over text brings
    // about.
    QSignalSpy started(&r.run, &RunController::started);
    QSignalSpy stopped(&r.run, &RunController::stopped);
    QSignalSpy passes(&r.run, &RunController::passStarted);
    RemoteClient feeder(r.instance);
    Request request = Request{.command = Command::NextText, .text = QStringLiteral("new /t")};
    // The text holds a /t to prove the flag: read with its tokens it would show the time instead.
    request.literal = true;
    feeder.send(request);
    QTRY_COMPARE_WITH_TIMEOUT(heldSessionCount(r.server), 1, 10'000);
    // The pass under way keeps its text to its last frame; the reply comes with that frame.
    int shown = 1;
    while (heldSessionCount(r.server) == 1 && shown < 30) {
        QCOMPARE(r.run.state().vantreltext, QStringLiteral("AB"));
        QCOMPARE(r.run.banner().pass(), 1);
        r.run.tick();
        // A Start sets the timer going again: the test keeps the ticks its own.
        r.run.timer()->stop();
        ++shown;
    }
    // Counted from the one frame drawn before the request: "AB" has 2 + 19 = 21 frames, and the
    // old text had them all.
    QCOMPARE(shown, 21);
    QVERIFY(feeder.waitForLines(1));
    QVERIFY(ok(feeder.lines.constFirst()));
    QCOMPARE(reachedIn(feeder.lines.constFirst()).pass, pass);
    QCOMPARE(r.run.banner().pass(), pass);
    QCOMPARE(r.run.state().vantreltext, QStringLiteral("new /t"));
    QCOMPARE(r.run.source(), Source::Text);
    QCOMPARE(r.run.typedText(), QStringLiteral("new /t"));
    QCOMPARE(started.size(), restarts);
    QCOMPARE(stopped.size(), restarts);
    // Every pass that began showed the new text; none the file's.
    QCOMPARE(passes.size(), 1);
    QCOMPARE(passes.constFirst().at(1).toString(), QStringLiteral("new /t"));
    const Remote::Status status = statusIn(call(r.instance, req(Command::Status)));
    QCOMPARE(status.literal, true);
    // The new pass is prepared but has no frame yet, so a client that acts on the reply does so
    // before the text appears.
    QCOMPARE(status.shown, 0);
    QVERIFY(r.run.isRunning());
    // It stays for the passes after, as a typed text does.
    for (int i = 0; i < 30; ++i)
        r.run.tick();
    QCOMPARE(r.run.state().vantreltext, QStringLiteral("new /t"));
}

void TestRemoteControl::nextTextAcrossTheLineEntersAsAStartWould_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The row has 20 cells. 7 characters fit into it and 30 do not, and a text is moved
    // differently in the two cases.
    QTest::newRow("short to long") << QStringLiteral("Short 9")
                                   << QStringLiteral("A headline of thirty letters!!");
    QTest::newRow("long to short") << QStringLiteral("A headline of thirty letters!!")
                                   << QStringLiteral("Short 9");
}

void TestRemoteControl::nextTextAcrossTheLineEntersAsAStartWould()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // The frames of the pass that shows the run's text, as the test's own ticks draw them.
    auto passFrames = [](RemoteRun &r, int pass) {
        QStringList frames;
        while (r.run.banner().pass() == pass && frames.size() < 100) {
            r.run.tick();
            frames.append(r.row.text());
        }
        return frames;
    };
    // The reference is a banner that starts with the new text, so what a pass has to look like is
    // not written down here a second time.
    RemoteRun fresh;
    fresh.startHeld(after);
    const QStringList expected = passFrames(fresh, 1);

    RemoteRun r;
    r.startHeld(before);
    RemoteClient feeder(r.instance);
    Request request = Request{.command = Command::NextText, .text = after};
    request.literal = true;
    feeder.send(request);
    // Waits until the run has the text. With ticks before that, the first pass could end without
    // it and pass 2 would show the old one.
    QTRY_VERIFY(r.run.hasPendingHandOver());
    // Draws the first pass to its end; its frames belong to the old text and are not kept.
    passFrames(r, 1);
    QCOMPARE(r.run.state().vantreltext, after);
    // Equal frame by frame: nothing of the old text's way of moving may be left over in the pass
    // that shows the new one.
    QCOMPARE(passFrames(r, 2), expected);
}

void TestRemoteControl::nextTextWhileStoppedOrReplaced()
{
    RemoteRun r;
    // Stopped: taken at once, and the next Start shows it, its tokens expanded unless literal.
    QJsonObject reply =
        call(r.instance, Request{.command = Command::NextText, .text = QStringLiteral("at /t")});
    QVERIFY(ok(reply));
    // A stopped banner has no pass, so the reply names 0 instead of keeping the client until a
    // Start.
    QCOMPARE(reachedIn(reply).pass, 0);
    QVERIFY(r.run.start());
    r.run.timer()->stop();
    QCOMPARE(r.run.state().vantreltext, QStringLiteral("at 9:05 AM"));

    // A later hand-over replaces one still waiting; the run stopping takes the later one.
    RemoteClient first(r.instance), second(r.instance);
    first.send(Request{.command = Command::NextText, .text = QStringLiteral("first")});
    // The first has to be waiting before the second is sent, or the two could arrive the other way
    // round.
    QTRY_COMPARE_WITH_TIMEOUT(heldSessionCount(r.server), 1, 10'000);
    second.send(Request{.command = Command::NextText, .text = QStringLiteral("second")});
    QVERIFY(first.waitForLines(1));
    QCOMPARE(error(first.lines.constFirst()), QStringLiteral("replaced by a later text"));
    // The kind tells a program what happened without reading the message.
    QCOMPARE(failureIn(first.lines.constFirst()).kind, Remote::Failure::Kind::Replaced);
    // Replacing touches just the text that waits, not the one on show.
    QCOMPARE(r.run.state().vantreltext, QStringLiteral("at 9:05 AM"));
    QVERIFY(ok(call(r.instance, req(Command::Stop))));
    QVERIFY(second.waitForLines(1));
    QVERIFY(ok(second.lines.constFirst()));
    // There is no pass to name after the Stop, yet the text is not lost: it is the typed text now,
    // and the next Start shows it.
    QCOMPARE(reachedIn(second.lines.constFirst()).pass, 0);
    QCOMPARE(r.run.typedText(), QStringLiteral("second"));

    // As vantrel-ctl says it.
    RemoteRun stopped;
    // The lone -- ends the options, so the last argument is text although it begins like an
    // option.
    Ctl ctl = runCtl({"--instance", stopped.instance, "next-text", "--literal", "--", "--literal /t"});
    QCOMPARE(ctl.exitCode, 0);
    QCOMPARE(stopped.run.typedText(), QStringLiteral("--literal /t"));
    QVERIFY(stopped.run.typedTextIsLiteral());
    // These arguments are in order and the banner refuses, so the code is 1. The two calls after
    // it are wrong in themselves and give 2.
    ctl = runCtl({"--instance", stopped.instance, "wait-pass", "2", "--before", "1000"});
    QCOMPARE(ctl.exitCode, 1);
    QCOMPARE(ctl.err, QByteArray("vantrel-ctl: the banner is not running\n"));
    QCOMPARE(runCtl({"--instance", stopped.instance, "wait-pass", "--before", "soon"}).exitCode, 2);
    QCOMPARE(runCtl({"--instance", stopped.instance, "next-text", "a", "b"}).exitCode, 2);

    // The user's own typing is read with its tokens again.
    r.run.handOver(QStringLiteral("/t"), true);
    QVERIFY(r.run.typedTextIsLiteral());
    r.run.setTypedText(QStringLiteral("/t!"));
    QVERIFY(!r.run.typedTextIsLiteral());
}

void TestRemoteControl::clientsThatTakeNoReplyGiveTheirPlaceUp()
{
    RemoteRun r;
    // Short, so that the clients which do not read are let go soon; the server's own time would
    // make the test wait.
    r.server.setIdleTimeout(300);
    // The longest text, typed and prepared, each character escaped in JSON: a status reply of
    // some 390 KB, more than a socket holds and more than a request may be.
    r.startHeld(QString(32765, QChar(1)));
    std::vector<std::unique_ptr<QLocalSocket>> deaf;
    for (int i = 0; i < Remote::Server::MaxSessions; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        // With so small a buffer Qt stops reading from the socket. The system's buffer then fills
        // up, and the rest of the reply stays with the server.
        socket->setReadBufferSize(1); // takes hardly anything of its reply
        socket->connectToServer(Remote::socketPath(r.instance));
        QVERIFY(socket->waitForConnected(10'000));
        socket->write(Remote::encodeRequest(req(Command::Status)));
        // The event loop is not turning here, so the request is pushed out by hand.
        socket->flush();
        // Kept in the list because a destroyed socket closes its connection, which would free the
        // place without the timeout.
        deaf.push_back(std::move(socket));
    }
    // Every place is taken until the deaf ones are let go; then a client that reads gets its
    // whole reply.
    QJsonObject status;
    // Asks again until it is served: while the places are taken a call may be turned away, and
    // that is no failure yet.
    QVERIFY(QTest::qWaitFor(
        [&] {
            status = call(r.instance, req(Command::Status));
            return ok(status);
        },
        30'000));
    QCOMPARE(statusIn(status).text.size(), 32765);
}

void TestRemoteControl::heldSessionsHaveTheirOwnBound_data()
{
    QTest::addColumn<Request>("held");
    QTest::newRow("watchers") << req(Command::Watch);
    // With the largest number of passes no waiter can be answered and leave its place while the
    // test counts.
    QTest::newRow("waiters") << Request{.command = Command::WaitPass, .passes = Remote::MaxPasses};
}

void TestRemoteControl::heldSessionsHaveTheirOwnBound()
{
    QFETCH(Request, held);
    RemoteRun r;
    // A wait is refused by a stopped banner, so the run has to be going before the first client
    // asks.
    r.startHeld(QStringLiteral("AB"));
    const auto heldSessions = [&] { return heldSessionCount(r.server); };
    // Far more than the places of requests answered at once, each client in its place before the next.
    std::vector<std::unique_ptr<RemoteClient>> clients;
    for (int i = 0; i < Remote::Server::MaxHeldSessions; ++i) {
        clients.push_back(std::make_unique<RemoteClient>(r.instance));
        clients.back()->send(held);
        // One at a time: the next client connects once this one is counted as held, so they do not
        // compete for the places of short requests.
        QVERIFY2(QTest::qWaitFor([&] { return heldSessions() == i + 1; }, 10'000),
                 qPrintable(QString::number(i)));
    }
    // Short requests still get through.
    QVERIFY(ok(call(r.instance, req(Command::Status))));
    QVERIFY(ok(call(r.instance, Request{.command = Command::Text, .text = QStringLiteral("still heard")})));
    QCOMPARE(r.run.typedText(), QStringLiteral("still heard"));
    // One held client too many is told so; the others stay.
    RemoteClient over(r.instance);
    // The refusal comes as a reply before the connection is closed, so the client can tell it from
    // a banner that is gone.
    QCOMPARE(error(over.call(held)), QStringLiteral("too many clients waiting or watching"));
    QVERIFY(over.waitForClose());
    QCOMPARE(heldSessions(), Remote::Server::MaxHeldSessions);
    // Once one goes, its place is free again.
    clients.pop_back();
    // The server learns of the closed connection through the event loop, so the place is not free
    // at once.
    QVERIFY(QTest::qWaitFor([&] { return heldSessions() == Remote::Server::MaxHeldSessions - 1; }, 10'000));
    RemoteClient next(r.instance);
    next.send(held);
    QVERIFY(QTest::qWaitFor([&] { return heldSessions() == Remote::Server::MaxHeldSessions; }, 10'000));
    QVERIFY(next.isConnected());
    QVERIFY(ok(call(r.instance, req(Command::Status))));
}

void TestRemoteControl::aFirstLineBeyondTheShortPlaces_data()
{
    QTest::addColumn<QByteArray>("line"); // sent once the banner has taken the connection
    // An empty answer means that no line is expected, as the client is held; "ok" stands for a
    // reply without failure, and other text is the refusal itself.
    QTest::addColumn<QString>("answer");
    QTest::newRow("watch") << Remote::encodeRequest(req(Command::Watch)) << "";
    QTest::newRow("wait-pass") << Remote::encodeRequest(Request{.command = Command::WaitPass, .passes = 1})
                               << "";
    // It takes the place of the silent client that has waited longest.
    QTest::newRow("a short request") << Remote::encodeRequest(req(Command::Status)) << "ok";
    // A client that sends nothing has no claim on another's place, so it is the newcomer that is
    // turned away.
    QTest::newRow("nothing") << QByteArray() << "too many connections";
}

void TestRemoteControl::aFirstLineBeyondTheShortPlaces()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, answer);
    RemoteRun r;
    r.startHeld(QStringLiteral("AB"));
    // Sessions are children of the server object, so this counts the clients it has taken, whether
    // they have asked for something or not.
    const auto sessions = [&] { return r.server.findChildren<Remote::Session *>().size(); };
    // Every short place taken by a client that has not asked yet.
    std::vector<std::unique_ptr<RemoteClient>> silent;
    for (int i = 0; i < Remote::Server::MaxSessions; ++i)
        silent.push_back(std::make_unique<RemoteClient>(r.instance));
    QVERIFY(QTest::qWaitFor([&] { return sessions() == Remote::Server::MaxSessions; }, 10'000));
    // A client in a crowd, taken before it wrote.
    RemoteClient late(r.instance);
    // The server takes one connection more than it has short places. It cannot know whether this
    // one means to wait, watch or ask until its first line is there.
    QVERIFY(QTest::qWaitFor([&] { return sessions() == Remote::Server::MaxSessions + 1; }, 10'000));
    late.sendRaw(line);
    if (answer.isEmpty()) {
        // Taken to wait or watch, beside the others.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Held sessions count apart from the short ones, so the newcomer finds a place
                // there and none of the silent clients has to go.
                const QList<Remote::Session *> all = r.server.findChildren<Remote::Session *>();
                return std::any_of(all.cbegin(), all.cend(), [](auto *s) { return s->isHeld(); });
            },
            10'000));
        QVERIFY(late.isConnected());
        QVERIFY(std::all_of(silent.cbegin(), silent.cend(), [](const auto &c) { return c->isConnected(); }));
    } else if (answer == u"ok") {
        QVERIFY(late.waitForLines(1));
        QVERIFY(ok(late.lines.constFirst()));
        // The front of the list connected first and so has waited longest. It is told why before
        // it is closed, and the others stay.
        QVERIFY(silent.front()->waitForLines(1));
        QCOMPARE(error(silent.front()->lines.constFirst()), QStringLiteral("too many connections"));
        QVERIFY(silent.front()->waitForClose());
        QVERIFY(
            std::all_of(silent.cbegin() + 1, silent.cend(), [](const auto &c) { return c->isConnected(); }));
    } else {
        QVERIFY(late.waitForLines(1));
        QCOMPARE(error(late.lines.constFirst()), answer);
        QVERIFY(late.waitForClose());
    }
}

void TestRemoteControl::badRequestsAreAnsweredAndDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("answer");
    QTest::newRow("garbage") << QByteArray("hello\n") << "a request is one JSON object on one line";
    // The line break stands in a string of its own, as a raw string would hold a backslash and an
    // n instead.
    QTest::newRow("unknown command") << QByteArray(R"({"command":"format"})"
                                                   "\n")
                                     << "unknown command: format";
    QTest::newRow("bad speed") << QByteArray(R"({"command":"speed","speed":9})"
                                             "\n")
                               << "speed needs a \"speed\" from 0 to 6";
    // There is no line break at all: the server has to answer once the bound is passed and not
    // wait for the end of the line.
    QTest::newRow("endless line") << QByteArray(Remote::MaxLineLength + 10, 'x') << "request too long";
    // The length is given because the bytes begin with a NUL, at which QByteArray would otherwise
    // end the string.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\n", 5) << "a request is one JSON object on one line";
    // A few blank lines are let pass; one more than that is a client with nothing to say.
    const QByteArray status = Remote::encodeRequest(req(Command::Status));
    // The blank lines are skipped and the request is served. An empty answer is what error() gives
    // for a reply without failure.
    QTest::newRow("the most blank lines, then a request")
        << QByteArray(Remote::Session::MaxBlankLines, '\n') + status << "";
    QTest::newRow("one blank line too many")
        << QByteArray(Remote::Session::MaxBlankLines + 1, '\n') + status << "no request";
}

void TestRemoteControl::badRequestsAreAnsweredAndDropped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, answer);
    RemoteRun r;
    RemoteClient client(r.instance);
    client.sendRaw(bytes);
    QVERIFY(client.waitForLines(1));
    // Good and bad rows go the same way: one line in answer, then the server closes the
    // connection.
    QCOMPARE(error(client.lines.constFirst()), answer);
    QVERIFY(client.waitForClose());
    // The banner serves the next client as before.
    QVERIFY(ok(call(r.instance, req(Command::Status))));
}

void TestRemoteControl::twoInstancesSideBySide()
{
    RemoteRun a;
    RemoteRun b;
    QVERIFY(ok(call(a.instance, Request{.command = Command::Text, .text = QStringLiteral("for A")})));
    // The default speed index 0 is the slowest, 1000 ms a frame, so the second banner changes
    // visibly while the first keeps its 300.
    QVERIFY(ok(call(b.instance, Request{.command = Command::Speed})));
    QCOMPARE(a.run.typedText(), QStringLiteral("for A"));
    QCOMPARE(b.run.typedText(), QString());
    QCOMPARE(a.run.state().speed, 300);
    QCOMPARE(b.run.state().speed, 1000);
}

void TestRemoteControl::listShowsThisUsersBanners()
{
    RemoteRun a(uniqueInstance(QStringLiteral("list-a")));
    RemoteRun b(uniqueInstance(QStringLiteral("list-b")));
    b.startHeld(QStringLiteral("B"));
    // What a killed banner leaves, its lock, with nothing that answers: not listed.
    QFile dead(Remote::lockPath(uniqueInstance(QStringLiteral("list-dead"))));
    QVERIFY(dead.open(QIODevice::WriteOnly));
    // The form of a QLockFile: process number, program and host. A number this high is beyond what
    // Linux gives out, so no live process owns it.
    dead.write("99999999\nvantrel\nhost\n");
    dead.close();

    const Ctl ctl = runCtl({QStringLiteral("list")});
    QCOMPARE(ctl.exitCode, 0);
    QCOMPARE(ctl.err, QByteArray());
    // A QMap keeps its keys sorted, so they can be compared with a fixed list whatever order the
    // banners were listed in.
    QMap<QString, QJsonObject> listed;
    for (const QByteArray &line : ctl.out.split('\n')) {
        // The output ends in a line break, so splitting leaves an empty piece at the end.
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        QVERIFY2(!object.isEmpty(), line.constData());
        listed.insert(object.value("instance").toString(), object);
    }
    // An exact match: the dead banner is not among them, and the private runtime folder keeps
    // other banners of the user out.
    QCOMPARE(listed.keys(), (QStringList{a.instance, b.instance}));
    QCOMPARE(listed.value(a.instance).value("running").toBool(), false);
    QCOMPARE(listed.value(b.instance).value("running").toBool(), true);
    QCOMPARE(listed.value(b.instance).value("pid").toInteger(), QCoreApplication::applicationPid());
    // The list is a shorter form of the status and leaves the prepared text out.
    QVERIFY(!listed.value(b.instance).contains("prepared"));
}

void TestRemoteControl::aSecondLaunchHandsItsOptionsOver()
{
    RemoteRun r;
    const QString file = putFile(m_files.filePath(QStringLiteral("launch.txt")), "LAUNCHED");

    QProcess launch;
    // What the launch complains about goes to the test's own error output, where it can be read if
    // the test fails.
    launch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launch.start(QStringLiteral(VANTREL_PROGRAM),
                 {"--instance", r.instance, "--file", file, "--speed", "5", "--shrink", "--start"});
    // The banner answers from this thread: keep its event loop running while the launch talks.
    QVERIFY(QTest::qWaitFor([&] { return launch.state() == QProcess::NotRunning; }, 30'000));
    QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launch.exitCode(), 0);
    QCOMPARE(r.run.source(), Source::File);
    QCOMPARE(r.run.textFile(), file);
    // Speed index 5 is 100 ms a frame.
    QCOMPARE(r.run.state().speed, 100);
    QVERIFY(r.window.compact);
    QVERIFY(r.run.isRunning());
    QCOMPARE(r.run.state().vantreltext, QStringLiteral("LAUNCHED"));
    // Shown last, after the options have been carried out: the user who launched the program sees
    // the banner that took them.
    QCOMPARE(r.window.calls.constLast(), QStringLiteral("show"));

    // A handed-over Start that fails says why and exits 1; the banner stays stopped.
    r.run.stop();
    QFile::remove(file);
    QProcess failing;
    // The source is still the file removed above, so --start alone is enough to fail.
    failing.start(QStringLiteral(VANTREL_PROGRAM), {"--instance", r.instance, "--start"});
    QVERIFY(QTest::qWaitFor([&] { return failing.state() == QProcess::NotRunning; }, 30'000));
    QCOMPARE(failing.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(failing.readAllStandardError()),
             QStringLiteral("vantrel: Start failed: the text file cannot be read: %1\n").arg(file));
    QVERIFY(!r.run.isRunning());
}

void TestRemoteControl::aStaleSocketIsTakenOver()
{
    const QString instance = uniqueInstance(QStringLiteral("stale"));
    const QByteArray path = QFile::encodeName(Remote::socketPath(instance));
    // What a killed banner leaves: a socket file that nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The field for the path is short on Unix. Strictly less leaves room for the NUL after it,
    // which the zeroed address provides.
    QVERIFY(std::size_t(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    // Closing a bound socket does not remove its file, and without listen() nobody could ever
    // connect to it.
    QVERIFY(QFile::exists(QFile::decodeName(path)));

    // The new banner takes the name over and answers under it.
    RemoteRun r(instance);
    // Asked through the socket, since the file at that path was there before and its existence
    // alone would prove nothing.
    QVERIFY(ok(call(instance, req(Command::Status))));
}

void TestRemoteControl::aDeletedSocketIsMadeAgain_data()
{
    // What a cleaner of temporary files, or a person, leaves at the socket's and the lock's place.
    QTest::addColumn<QString>("socket");
    // Apart from the socket, as the two files can vanish separately: the socket is how clients
    // find the banner, the lock is what keeps a second one from its name.
    QTest::addColumn<bool>("lockDeleted");
    QTest::newRow("socket deleted") << "deleted" << false;
    QTest::newRow("socket replaced by a file") << "file" << false;
    QTest::newRow("socket replaced by a dead socket") << "dead socket" << false;
    QTest::newRow("lock deleted") << "kept" << true;
    QTest::newRow("both deleted") << "deleted" << true;
}

void TestRemoteControl::aDeletedSocketIsMadeAgain()
{
    QFETCH(QString, socket);
    QFETCH(bool, lockDeleted);
    RemoteRun r;
    RemoteClient watcher(r.instance);
    // Connected before anything is removed, to see later that making the socket again does not cut
    // open sessions.
    QVERIFY(ok(watcher.call(req(Command::Watch))));
    const QString path = Remote::socketPath(r.instance);
    if (socket != u"kept")
        QVERIFY(QFile::remove(path));
    if (socket == u"file")
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    // bind() fails where a file already exists, so this works because the socket was removed
    // above.
    if (socket == u"dead socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    if (lockDeleted)
        QVERIFY(QFile::remove(Remote::lockPath(r.instance)));

    // The banner answers under its name again, and holds it against another.
    QElapsedTimer clock;
    clock.start();
    // Makes a new connection each time, as an old one would work without the socket's file. It
    // checks the connection first, so a try that comes too early is just a no.
    const auto answers = [&] {
        RemoteClient client(r.instance);
        return client.isConnected() && ok(client.call(req(Command::Status)));
    };
    // Both have to be back. A banner that answers without its lock could have its name taken by
    // the next launch.
    QVERIFY(
        QTest::qWaitFor([&] { return QFile::exists(Remote::lockPath(r.instance)) && answers(); }, 30'000));
    qInfo("answering again after %lld ms", clock.elapsed());
    Remote::Server second;
    QCOMPARE(second.listen(r.instance), Remote::Server::Listen::AlreadyRunning);
    // A session that was open went on meanwhile.
    QVERIFY(watcher.isConnected());
    QVERIFY(r.run.start());
    // The reply to the watch was the first line; the second is the start made after the repair,
    // sent on the old connection.
    QVERIFY(watcher.waitForLines(2));
    QCOMPARE(eventIn(watcher.lines.at(1)).kind, Remote::Event::Kind::Started);
}

void TestRemoteControl::aNameTakenMeanwhileIsLeftToItsBanner()
{
    RemoteRun r;
    // Watches for the signal with which a server gives up a name that now belongs to another.
    QSignalSpy lost(&r.server, &Remote::Server::nameLost);
    QVERIFY(QFile::remove(Remote::socketPath(r.instance)));
    QVERIFY(QFile::remove(Remote::lockPath(r.instance)));
    // Another banner takes the name before the first looks.
    RemoteRun other(r.instance);
    // The first server finds out when it next looks after its files, so the signal has to be
    // waited for.
    QVERIFY(lost.wait(30'000));
    // Its socket stays where it is, and the name is its own.
    QVERIFY(ok(call(r.instance, Request{.command = Command::Text, .text = QStringLiteral("for the other")})));
    QCOMPARE(other.run.typedText(), QStringLiteral("for the other"));
    QCOMPARE(r.run.typedText(), QString());
}

void TestRemoteControl::aKilledBannerIsTakenOver()
{
    // A real banner, killed: it leaves its socket and its lock behind.
    const QString instance = uniqueInstance(QStringLiteral("killed"));
    // With a usable picture folder the program goes straight to its window instead of asking for
    // one.
    GlyphFolder glyphs;
    QProcess banner;
    banner.start(QStringLiteral(VANTREL_PROGRAM),
                 {"--picture-folder", glyphs.path(), "--instance", instance});
    // Waits for the socket's file as the sign that the program is up; the status request after it
    // makes sure that it answers.
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(Remote::socketPath(instance)); }, 30'000));
    QVERIFY(ok(call(instance, req(Command::Status))));
    banner.kill();
    QVERIFY(banner.waitForFinished(30'000));
    // The kill gave the program no chance to clean up. Both files have to be there, or the
    // takeover below would prove nothing.
    QVERIFY(QFile::exists(Remote::socketPath(instance)));
    QVERIFY(QFile::exists(Remote::lockPath(instance)));

    // A socket that nobody listens on is reported as no banner, with 3, and not as a refusal.
    QCOMPARE(runCtl({"--instance", instance, "status"}).exitCode, 3);

    RemoteRun r(instance);
    QVERIFY(ok(call(instance, req(Command::Status))));
}

void TestRemoteControl::aRunningInstanceIsNotTakenOver()
{
    RemoteRun r;
    Remote::Server second;
    // The second server gets a result and not an error, so a launch can go on to hand its options
    // over. The status after it shows that the first banner was not disturbed.
    QCOMPARE(second.listen(r.instance), Remote::Server::Listen::AlreadyRunning);
    QCOMPARE(statusIn(call(r.instance, req(Command::Status))).instance, r.instance);
}

namespace {

// A launch of the real program with settings of its own (no picture folder chosen yet) and the
// test's runtime folder.
void startLaunch(QProcess &launch, const QTemporaryDir &config, const QStringList &arguments)
{
    // Begins with the test's environment, through which the program finds the private runtime
    // folder, and changes just where the settings lie.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // Has to be set before start(); a process that runs already keeps the environment it began
    // with.
    launch.setProcessEnvironment(environment);
    launch.start(QStringLiteral(VANTREL_PROGRAM), arguments);
}

} // namespace

void TestRemoteControl::aLaunchWaitsForTheBannerThatIsStarting_data()
{
    QTest::addColumn<bool>("withFolder");
    // The launch would have opened a window of its own, found the name taken and given up.
    QTest::newRow("with a picture folder") << true;
    // The launch would have opened a second chooser beside the first banner's.
    QTest::newRow("with the chooser to come") << false;
}

void TestRemoteControl::aLaunchWaitsForTheBannerThatIsStarting()
{
    QFETCH(bool, withFolder);
    // The first launch holds the name and is still starting, in its chooser, say.
    const QString instance = uniqueInstance(QStringLiteral("starting"));
    Remote::InstanceLock lock;
    QString problem;
    // The test itself plays the first launch by holding the lock, so the time of starting lasts
    // exactly as long as the test needs.
    QCOMPARE(lock.lock(Remote::lockPath(instance), &problem), Remote::InstanceLock::Result::Locked);
    lock.setStarting(true);
    QVERIFY(Remote::InstanceLock::holderIsStarting(Remote::lockPath(instance)));

    QTemporaryDir config;
    GlyphFolder glyphs;
    QStringList arguments{"--instance", instance, "--text", "second launch"};
    if (withFolder)
        arguments << "--picture-folder" << glyphs.path();
    QProcess launch;
    startLaunch(launch, config, arguments);
    // A failed check returns from the function at once, and the guard still ends the launch then.
    // It was made after the process, so it runs before the process object is destroyed.
    const auto cleanUp = qScopeGuard([&] {
        launch.kill();
        launch.waitForFinished(30'000);
    });
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Collected bit by bit, since the message may come in pieces. The wait also ends if
            // the program gives up, so a wrong exit shows quickly.
            said += launch.readAllStandardError();
            return said.contains('\n') || launch.state() == QProcess::NotRunning;
        },
        30'000));
    QCOMPARE(said, QByteArray("vantrel: the banner \"") + instance.toUtf8() +
                       "\" is still starting; its options follow once it is up\n");
    // It has said what it waits for and goes on waiting, instead of opening a window or giving up.
    QCOMPARE(launch.state(), QProcess::Running);

    // The first is up: the launch hands its options over and is done.
    FakeRow row;
    // Put together by hand, unlike a RemoteRun, because the server has to take over the lock the
    // test already holds.
    RunController run{row};
    FakeWindow window;
    Remote::Server server;
    Remote::Control control{run, &window, instance};
    // The lock is moved into the server, so the name is not free for a moment in which the waiting
    // launch could take it.
    QCOMPARE(server.listen(instance, std::move(lock)), Remote::Server::Listen::Listening);
    control.serve(server);
    // Listening ends the mark of starting, which tells those who wait that there is somebody to
    // talk to.
    QVERIFY(!Remote::InstanceLock::holderIsStarting(Remote::lockPath(instance)));
    QVERIFY(QTest::qWaitFor([&] { return launch.state() == QProcess::NotRunning; }, 30'000));
    QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launch.exitCode(), 0);
    QCOMPARE(run.typedText(), QStringLiteral("second launch"));
    // A launch that had to wait ends as one that found the banner up: its options taken and the
    // window shown.
    QCOMPARE(window.calls.constLast(), QStringLiteral("show"));
}

void TestRemoteControl::aBannerInItsChooserSaysItIsStarting()
{
    // No picture folder chosen yet: the real banner waits in its chooser, its name held.
    const QString instance = uniqueInstance(QStringLiteral("chooser"));
    QTemporaryDir config;
    QProcess first;
    startLaunch(first, config, {"--instance", instance});
    // The chooser would wait for a person, so the process has to be ended whichever way the test
    // leaves.
    const auto cleanUp = qScopeGuard([&] {
        first.kill();
        first.waitForFinished(30'000);
    });
    QVERIFY(QTest::qWaitFor(
        [&] { return Remote::InstanceLock::holderIsStarting(Remote::lockPath(instance)); }, 30'000));
    // The name is held by the lock alone at this stage: there is no socket until the banner can
    // serve, so vantrel-ctl finds no one and exits with 3.
    QVERIFY(!QFile::exists(Remote::socketPath(instance)));
    QCOMPARE(runCtl({"--instance", instance, "status"}).exitCode, 3);
    // Once it is gone, the name is free for the next.
    first.kill();
    QVERIFY(first.waitForFinished(30'000));
    Remote::InstanceLock lock;
    QString problem;
    // The lock of a dead process does not count as held, even though the kill left its file
    // behind.
    QCOMPARE(lock.lock(Remote::lockPath(instance), &problem), Remote::InstanceLock::Result::Locked);
}

void TestRemoteControl::aCrowdOfLaunchesMakesOneBanner()
{
    // Launched all at once, each with a text of its own: one becomes the banner, every other hands
    // its text over to it and exits 0.
    constexpr int Crowd = 30;
    const QString instance = uniqueInstance(QStringLiteral("crowd"));
    QTemporaryDir config;
    GlyphFolder glyphs;
    std::vector<std::unique_ptr<QProcess>> launches;
    for (int i = 0; i < Crowd; ++i) {
        launches.push_back(std::make_unique<QProcess>());
        startLaunch(*launches.back(), config,
                    {"--instance", instance, "--picture-folder", glyphs.path(), "--text",
                     QStringLiteral("launch %1").arg(i)});
    }
    // Counts the launches that have not ended; the one that becomes the banner stays among them.
    const auto running = [&] {
        return std::count_if(launches.cbegin(), launches.cend(),
                             [](const auto &p) { return p->state() != QProcess::NotRunning; });
    };
    const auto cleanUp = qScopeGuard([&] {
        for (const auto &launch : launches) {
            launch->kill();
            launch->waitForFinished(30'000);
        }
    });
    // One may be left, the banner. The long time is for machines on which so many programs start
    // slowly.
    QVERIFY(QTest::qWaitFor([&] { return running() <= 1; }, 120'000));
    QStringList failures;
    for (int i = 0; i < Crowd; ++i) {
        // The banner is passed over below, as it has no exit code yet. A launch that crashed
        // counts as failed, and so does one that ended with a code other than 0.
        QProcess &launch = *launches[std::size_t(i)];
        if (launch.state() == QProcess::NotRunning &&
            (launch.exitStatus() != QProcess::NormalExit || launch.exitCode() != 0))
            failures.append(
                QStringLiteral("%1: %2").arg(i).arg(QString::fromLocal8Bit(launch.readAllStandardError())));
    }
    // Compared as lists and not as a number, so a failure prints what each launch said.
    QCOMPARE(failures, QStringList());
    // The wait above would also accept none left; this makes sure that the banner is still there.
    QCOMPARE(running(), 1);
    // The banner took every text handed over; the last it took is one of them.
    const Ctl status = runCtl({"--instance", instance, "status"});
    // The banner is another process here, so it is asked as a user would ask it.
    QCOMPARE(status.exitCode, 0);
    const QString text = statusIn(QJsonDocument::fromJson(status.out).object()).text;
    QVERIFY2(text.startsWith(QStringLiteral("launch ")), qPrintable(text));
}

void TestRemoteControl::aNameLockedByAnotherProgramIsRefused()
{
    // A live program that is no banner holds the name's lock and offers no socket.
    const QString instance = uniqueInstance(QStringLiteral("locked"));
    QLockFile lock(Remote::lockPath(instance));
    // A time of 0 means a single try without waiting. The lock then belongs to the test, a live
    // process, so the program cannot treat it as a leftover.
    QVERIFY(lock.tryLock(0));
    GlyphFolder glyphs;
    QProcess banner;
    banner.start(QStringLiteral(VANTREL_PROGRAM),
                 {"--picture-folder", glyphs.path(), "--instance", instance});
    // Blocking is fine here: this program ends by itself and needs no answer from the test's
    // thread.
    QVERIFY(banner.waitForFinished(30'000));
    QCOMPARE(banner.exitStatus(), QProcess::NormalExit);
    QCOMPARE(banner.exitCode(), 1);
    // The message gives the path of the lock, so the user can find out which program holds it.
    QCOMPARE(
        QString::fromLocal8Bit(banner.readAllStandardError()),
        QStringLiteral("vantrel: the instance \"%1\" is locked by another program, and no banner answers "
                       "under it: %2\n")
            .arg(instance, Remote::lockPath(instance)));
}

void TestRemoteControl::anotherUserCannotConnect()
{
    RemoteRun r;
    // The socket and the folder it lies in are the user's alone.
    const QFileInfo socket(Remote::socketPath(r.instance));
    // Read and write are looked at, for the group and for others; none of the four may be set.
    QCOMPARE(socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                     QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Both ends of the pair belong to this process, so the check has to say yes. It needs no
    // second user and so runs before the test may be skipped.
    QVERIFY(Remote::peerIsSameUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);

    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // The checks above have been made by then; just the part with a real second user is left out.
    if (::geteuid() != 0 || setpriv.isEmpty())
        QSKIP("switching to another user needs root and setpriv");
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Leads the other user to the right folder, so a failure to connect comes from permissions and
    // not from looking in the wrong place.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    other.setProcessEnvironment(environment);
    // Runs vantrel-ctl as an unprivileged user and group. Extra groups are dropped too, or one
    // kept from root could still open the way.
    other.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", QStringLiteral(VANTREL_CTL),
                          "--instance", r.instance, "stop"});
    // The run starts after the program but before the event loop turns, so no request can have
    // been served yet. A stop that got through would find a running banner and be seen below.
    r.run.setTypedText(QStringLiteral("AB"));
    QVERIFY(r.run.start());
    QVERIFY(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 30'000));
    // To the other user it is as if there were no banner: 3, not the 1 of a request that was heard
    // and refused.
    QCOMPARE(other.exitCode(), 3);
    QVERIFY(r.run.isRunning());
}

// Makes an application object, which the sockets, timers and processes of these tests need for
// their events.
QTEST_MAIN(TestRemoteControl)
#include "tst_remotecontrol.moc"
