// SPDX-License-Identifier: MIT
#include "app/form1window.h"
#include "remote/remotecontrol.h"
#include "remote/server.h"
#include "support/formfixture.h"
#include "support/remoteclient.h"
#include "support/remoterun.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

using Remote::Command;
using Remote::Request;

namespace {

// A started-up window that serves remote requests under a name of its own, as the program does.
struct RemoteFixture
{
    // Loads the window, then listens, then hands the server to control, so a client that connects
    // meets a window already started up. The members below are all built before this body runs, so
    // window and control are tied to the form before load() has been called.
    RemoteFixture()
    {
        // qFatal ends the whole test program. A QVERIFY here would merely return from the
        // constructor, and the test would go on with a half-made fixture.
        if (!f.load())
            qFatal("the window did not start up");
        if (server.listen(instance) != Remote::Server::Listen::Listening)
            qFatal("cannot listen as %s", qPrintable(instance));
        control.serve(server);
    }

    Form1 &w() { return *f.form; }
    // Uses a fresh client for one request and its reply. Tests that must act between sending and
    // the reply keep a RemoteClient of their own instead.
    QJsonObject call(const Request &request)
    {
        RemoteClient client(instance);
        return client.call(request);
    }

    // The order of the members matters: window and control are initialized from f.form, and
    // control also from window and instance. Destruction runs backwards, so control goes before
    // the window and the run it was given.
    FormFixture f;
    QString instance = uniqueInstance(QStringLiteral("window"));
    Remote::Server server;
    Form1Window window{*f.form};
    Remote::Control control{f.form->run(), &window, instance};
};

Request req(Command command)
{
    return Request{.command = command};
}

// A reply counts as a success when failureOf finds no failure in it.
bool ok(const QJsonObject &reply)
{
    return !Remote::failureOf(reply);
}

} // namespace

// What a script does to the banner, the window shows as it would show the user's own action: its
// controls, captions and check marks follow every remote command.
class TestRemote : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void startAndStopShowAsTheButtonsDo();
    void aFailedStartLeavesTheWindowStopped();
    void textShowsInTheBoxAndSwitchesTheSourceBack();
    void nextTextFromAFileShowsAsARunAgain();
    void fileShowsAsBrowseChoosesIt();
    void speedMovesTheListAndTheCheckMark();
    void shrinkRestoreAndPictureFolder();
    void pauseKeepsTheWindowRunning();
    void quitClosesTheWindow();

private:
    QTemporaryDir m_settingsDir;
    // Held by pointer so that it is made in initTestCase, after the settings are isolated, and
    // then lasts for all the tests.
    std::unique_ptr<RuntimeDir> m_runtime;
};

void TestRemote::initTestCase()
{
    isolateSettings(m_settingsDir);
    m_runtime = std::make_unique<RuntimeDir>();
}

void TestRemote::startAndStopShowAsTheButtonsDo()
{
    RemoteFixture r;
    r.w().txtVantrel->setPlainText(QStringLiteral("AB"));
    // The checks after the reply do not wait, so the window has to show the change by the time the
    // client has its answer.
    QVERIFY(ok(r.call(req(Command::Start))));
    QVERIFY(r.w().run().isRunning());
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Running"));
    QVERIFY(!r.w().cmdStart->isEnabled());
    QVERIFY(r.w().cmdStop->isEnabled());
    QVERIFY(!r.w().txtVantrel->isEnabled());
    QVERIFY(!r.w().optUse[0]->isEnabled());
    QCOMPARE(r.w().mnuStartStop->text(), QStringLiteral("Sto&p Vantrel"));

    QVERIFY(ok(r.call(req(Command::Stop))));
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Stopped"));
    QVERIFY(r.w().cmdStart->isEnabled());
    QVERIFY(!r.w().cmdStop->isEnabled());
    QVERIFY(r.w().txtVantrel->isEnabled());
    QCOMPARE(r.w().mnuStartStop->text(), QStringLiteral("&Start Vantrel"));
}

void TestRemote::aFailedStartLeavesTheWindowStopped()
{
    RemoteFixture r;
    // Chooses the File option with no file named, which is what makes Start fail.
    r.w().optUse[0]->click();
    QVERIFY(!ok(r.call(req(Command::Start))));
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Stopped"));
    // As after Stop with no file: Start is enabled until the watchdog's next tick.
    QVERIFY(r.w().cmdStart->isEnabled());
    QVERIFY(r.w().cmdBrowse->isEnabled());
    QVERIFY(!r.w().txtVantrel->isEnabled());
    // Runs the watchdog's tick by hand rather than waiting for its timer.
    r.w().Timer2_Timer();
    QVERIFY(!r.w().cmdStart->isEnabled());
}

void TestRemote::textShowsInTheBoxAndSwitchesTheSourceBack()
{
    RemoteFixture r;
    r.f.chooseTextFile(QStringLiteral("t.txt"), "FILE");
    r.w().cmdStart_Click();
    QVERIFY(ok(r.call(Request{.command = Command::Text, .text = QStringLiteral("TYPED")})));
    QCOMPARE(r.w().txtVantrel->toPlainText(), QStringLiteral("TYPED"));
    // As the menu's Text does while running: stopped, switched, started again.
    QVERIFY(r.w().optUse[1]->isChecked());
    QVERIFY(r.w().mnuSwitchToText->isChecked());
    QVERIFY(!r.w().mnuSwitchToFile->isChecked());
    QVERIFY(r.w().mnuTextOptions->menuAction()->isEnabled());
    QVERIFY(!r.w().mnuFileOptions->menuAction()->isEnabled());
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Running"));
    QVERIFY(!r.w().txtVantrel->isEnabled());
    // The run itself has to hold the new text, not just the box.
    QCOMPARE(r.w().run().state().vantreltext, QStringLiteral("TYPED"));
}

void TestRemote::nextTextFromAFileShowsAsARunAgain()
{
    RemoteFixture r;
    r.f.chooseTextFile(QStringLiteral("n.txt"), "FILE");
    r.w().cmdStart_Click();
    RunController &run = r.w().run();
    // From here the banner moves only through the tick() calls below, so its first pass cannot end
    // before the request has arrived.
    run.timer()->stop();
    // The reply to NextText is read only after the ticks below, so the client must stay connected
    // meanwhile; call() would sit waiting for an answer with nothing moving the banner.
    RemoteClient feeder(r.instance);
    Request request = Request{.command = Command::NextText, .text = QStringLiteral("FED")};
    request.literal = true;
    feeder.send(request);
    // The server must hold the request before the first tick, or the pass could end with no text
    // to take up.
    QTRY_COMPARE_WITH_TIMEOUT(heldSessionCount(r.server), 1, 10'000);
    // Ticks through the rest of the first pass, at whose end the fed text takes over. The
    // isRunning() test ends the loop if the run stops instead.
    while (run.banner().pass() == 1 && run.isRunning())
        run.tick();
    // The ticks may have started the timer again; stopped, it cannot move the banner on while
    // waitForLines lets events run.
    run.timer()->stop();
    // The window shows what a switch to Text while running shows: running, the box closed.
    QVERIFY(feeder.waitForLines(1));
    QVERIFY(ok(feeder.lines.constFirst()));
    QVERIFY(r.w().optUse[1]->isChecked());
    QCOMPARE(r.w().txtVantrel->toPlainText(), QStringLiteral("FED"));
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Running"));
    QVERIFY(!r.w().txtVantrel->isEnabled());
    QVERIFY(!r.w().optUse[0]->isEnabled());
    QCOMPARE(run.state().vantreltext, QStringLiteral("FED"));
}

void TestRemote::fileShowsAsBrowseChoosesIt()
{
    RemoteFixture r;
    const QString path = r.f.writeTextFile(QStringLiteral("feed.txt"), "FED");
    QVERIFY(ok(r.call(Request{.command = Command::File, .path = path})));
    QVERIFY(r.w().optUse[0]->isChecked());
    QVERIFY(r.w().mnuSwitchToFile->isChecked());
    QCOMPARE(r.w().txtFile->text(), QDir::toNativeSeparators(path));
    QVERIFY(r.w().cmdStart->isEnabled());
    QVERIFY(r.w().cmdBrowse->isEnabled());
    QVERIFY(!r.w().txtVantrel->isEnabled());

    // While running: started again, with the file in the caption.
    r.w().cmdStart_Click();
    const QString other = r.f.writeTextFile(QStringLiteral("other.txt"), "OTHER");
    QVERIFY(ok(r.call(Request{.command = Command::File, .path = other})));
    // The caption shows the path as it was sent, with forward slashes, while the box shows it with
    // the platform's separators: on Windows, C:/a/other.txt there and C:\a\other.txt here.
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Running [") + other + u']');
    QCOMPARE(r.w().txtFile->text(), QDir::toNativeSeparators(other));
    QVERIFY(!r.w().cmdBrowse->isEnabled());
}

void TestRemote::speedMovesTheListAndTheCheckMark()
{
    RemoteFixture r;
    QVERIFY(ok(r.call(Request{.command = Command::Speed, .speed = 6})));
    QCOMPARE(r.w().cboSpeed->currentIndex(), 6);
    QVERIFY(r.w().mnuSpeed[6]->isChecked());
    QVERIFY(!r.w().mnuSpeed[3]->isChecked());
    // The list's own choice leaves the check mark; a script's choice of the same speed moves it.
    r.w().cboSpeed->setCurrentIndex(2);
    QVERIFY(r.w().mnuSpeed[6]->isChecked());
    // The list already stands at 2 and the check mark still at 6, so this command changes nothing
    // in the list and must still move the mark.
    QVERIFY(ok(r.call(Request{.command = Command::Speed, .speed = 2})));
    QVERIFY(r.w().mnuSpeed[2]->isChecked());
    // The command carries an index into the list, not the run's own value: index 2 gives a speed
    // of 500.
    QCOMPARE(r.w().run().state().speed, 500);
}

void TestRemote::shrinkRestoreAndPictureFolder()
{
    RemoteFixture r;
    QVERIFY(ok(r.call(req(Command::Shrink))));
    QVERIFY(r.w().isCompact());
    QCOMPARE(r.w().picVantrel->cellToolTip(0), QStringLiteral("Click to restore window."));
    // Status has to report the strip to scripts as well.
    QCOMPARE(statusIn(r.call(req(Command::Status))).compact, true);
    QVERIFY(ok(r.call(req(Command::Restore))));
    QVERIFY(!r.w().isCompact());
    QCOMPARE(r.w().picVantrel->cellToolTip(0), QString());

    GlyphFolder other;
    // Read before the command, to show afterwards that the stored folder was left alone.
    const QString stored = r.f.settings.picPath();
    QVERIFY(ok(r.call(Request{.command = Command::PictureFolder, .path = other.path()})));
    QCOMPARE(r.w().txtPicPath->text(), Settings::folderValue(QDir(other.path()).absolutePath()));
    // For this run only.
    QCOMPARE(r.f.settings.picPath(), stored);
}

void TestRemote::pauseKeepsTheWindowRunning()
{
    RemoteFixture r;
    r.w().txtVantrel->setPlainText(QStringLiteral("AB"));
    r.w().cmdStart_Click();
    QVERIFY(ok(r.call(req(Command::Pause))));
    // Running still, as the controls say, and the caption says it is held.
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Paused"));
    QVERIFY(r.w().cmdStop->isEnabled());
    // A paused run still counts as running, so the watchdog's tick must not enable Start.
    r.w().Timer2_Timer();
    QVERIFY(!r.w().cmdStart->isEnabled());
    QVERIFY(ok(r.call(req(Command::Resume))));
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Running"));
    // With a name set, captions carry it in brackets after the program's name, whatever the state
    // that follows.
    r.w().setInstanceName(QStringLiteral("news"));
    QVERIFY(ok(r.call(req(Command::Pause))));
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel [news] - Paused"));
    // The menu's Stop stops a paused banner.
    r.w().mnuStartStop_Click();
    QVERIFY(!r.w().run().isRunning());
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel [news] - Stopped"));
}

void TestRemote::quitClosesTheWindow()
{
    RemoteFixture r;
    // The window must really be on screen first: one that was not shown would pass the last check
    // at once.
    r.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&r.w()));
    RemoteClient client(r.instance);
    client.send(req(Command::Quit));
    QVERIFY(client.waitForLines(1));
    QVERIFY(ok(client.lines.constFirst()));
    // The window may close only after the reply has gone out, so this waits, for up to ten
    // seconds.
    QVERIFY(QTest::qWaitFor([&] { return !r.w().isVisible(); }, 10'000));
}

// Supplies main with a QApplication, which widgets need, and runs the test slots in the order they
// are declared. The moc file is included after it because the Q_OBJECT class is defined in this
// source file, not in a header.
QTEST_MAIN(TestRemote)
#include "tst_remote.moc"
