// SPDX-License-Identifier: MIT
#include "feedsupport.h"
#include "support/glyphfolder.h"
#include "support/remoteclient.h"
#include "support/testprocess.h"

#include <QSaveFile>
#include <QtTest>

#include <memory>

using Remote::Command;

namespace {

// A real banner, the program itself on the offscreen platform, under a name of its own.
class BannerProcess
{
public:
    BannerProcess(const GlyphFolder &glyphs, const QString &instance, const QStringList &arguments)
        : m_instance(instance)
        , m_arguments(QStringList{"--picture-folder", glyphs.path(), "--instance", instance} + arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~BannerProcess() { end(); }
    // Starts it and waits until it answers.
    bool ready()
    {
        return startOrRetryOnce(QStringLiteral("the banner \"%1\"").arg(m_instance), [this](QString *why) {
            m_process.start(QStringLiteral(VANTREL_PROGRAM), m_arguments);
            if (QTest::qWaitFor(
                    [this] { return m_process.state() == QProcess::NotRunning || ok(call(Command::Status)); },
                    30'000) &&
                m_process.state() == QProcess::Running)
                return true;
            *why = whyNotUp(m_process);
            end();
            return false;
        });
    }
    QJsonObject call(Command command)
    {
        RemoteClient client(m_instance);
        return client.isConnected() ? client.call({command, {}, 0}) : QJsonObject();
    }
    bool quit()
    {
        call(Command::Quit);
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, 30'000);
    }
    static bool ok(const QJsonObject &reply) { return isOk(reply); }

private:
    void end()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10'000);
        }
    }

    QString m_instance;
    QStringList m_arguments;
    QProcess m_process;
};

// The banner's events as a watch reports them: each pass's prepared text by its number.
class Watcher
{
public:
    explicit Watcher(const QString &instance)
        : m_client(instance)
    {
        m_client.send({.command = Command::Watch});
        m_client.waitForLines(1);
    }
    QMap<int, QString> passes() const
    {
        QMap<int, QString> texts;
        for (const QJsonObject &line : m_client.lines) {
            if (const Remote::Event event = eventIn(line); event.kind == Remote::Event::Kind::PassStarted)
                texts.insert(event.pass, event.prepared);
        }
        return texts;
    }
    // The frames the banner said a pass takes, or -1 for a pass not begun.
    int frames(int pass) const
    {
        for (const QJsonObject &line : m_client.lines) {
            if (const Remote::Event event = eventIn(line);
                event.kind == Remote::Event::Kind::PassStarted && event.pass == pass)
                return event.frames;
        }
        return -1;
    }
    bool waitForPass(int pass)
    {
        return QTest::qWaitFor([&] { return passes().contains(pass); }, 30'000);
    }
    // Waits until a pass begins with text; its number, or 0.
    int waitForText(const QString &text)
    {
        int found = 0;
        (void)QTest::qWaitFor(
            [&] {
                const QMap<int, QString> seen = passes();
                for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
                    if (it.value() == text)
                        return (found = it.key()) > 0;
                }
                return false;
            },
            30'000);
        return found;
    }

private:
    RemoteClient m_client;
};

// The pass the feeder's last hand-over went in for, from its words; 0 when none yet.
int takenForPass(const QStringList &errors)
{
    const QStringList lines = errors.filter(QStringLiteral("took the text for pass "));
    return lines.isEmpty() ? 0 : lines.constLast().section(u' ', -1).toInt();
}

} // namespace

// vantrel-feed and a real banner, each a process of its own: what the banner's watch reports of
// every pass shows each new text from the pass after it came, whole, never within a pass; and the
// feeder stays through a banner that stops, quits and starts again.
class TestFeedBanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void eachTextShowsFromTheNextPass();
    void aBannerThatStopsQuitsAndComesBack();
    void aCommandIsFreshWhenItsPassBegins();
    void aHeadlineAcrossTheLineTakesAWholePass();

private:
    std::unique_ptr<RuntimeDir> m_runtime;
    std::unique_ptr<QTemporaryDir> m_files;
    GlyphFolder m_glyphs;
};

void TestFeedBanner::initTestCase()
{
    m_runtime = std::make_unique<RuntimeDir>();
    QVERIFY(m_glyphs.isValid());
}

void TestFeedBanner::init()
{
    m_files = std::make_unique<QTemporaryDir>();
}

void TestFeedBanner::eachTextShowsFromTheNextPass()
{
    const QString instance = uniqueInstance(QStringLiteral("feed-passes"));
    BannerProcess banner(m_glyphs, instance, {"--text", "old", "--speed", "6", "--start"});
    QVERIFY(banner.ready());
    Watcher watcher(instance);
    const QString feed = m_files->filePath(QStringLiteral("feed.json"));
    const QStringList texts{"first", "second", "third"};
    writeFeed(feed, texts.constFirst());
    FeederRun feeder(m_files->filePath(QStringLiteral("cache")), m_runtime->path());
    feeder.start({"--verbose", "--instance", instance, feed});
    QString before = QStringLiteral("old");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            writeFeed(feed, texts.at(i));
        QVERIFY(feeder.waitForErrors(QStringLiteral("took the text for pass"), int(i) + 1));
        const int pass = takenForPass(feeder.errors);
        QVERIFY(watcher.waitForPass(pass));
        const QMap<int, QString> passes = watcher.passes();
        QCOMPARE(passes.value(pass), texts.at(i));
        // The pass before ran to its end with the text it began with.
        if (passes.contains(pass - 1))
            QCOMPARE(passes.value(pass - 1), before);
        before = texts.at(i);
    }
    // Every pass showed one whole text, and none came back once replaced.
    const QStringList order = QStringList{"old"} + texts;
    qsizetype at = 0;
    for (const QString &text : watcher.passes()) {
        const qsizetype index = order.indexOf(text);
        QVERIFY2(index >= at, qPrintable(text));
        at = index;
    }
    QCOMPARE(feeder.terminate(), 0);
    QVERIFY(banner.quit());
}

void TestFeedBanner::aBannerThatStopsQuitsAndComesBack()
{
    const QString instance = uniqueInstance(QStringLiteral("feed-restart"));
    const QString feed = m_files->filePath(QStringLiteral("feed.json"));
    writeFeed(feed, QStringLiteral("first"));
    FeederRun feeder(m_files->filePath(QStringLiteral("cache")), m_runtime->path());
    // --once needs a banner; without one it says so and exits 3.
    QCOMPARE(feeder.run({"--once", "--instance", instance, feed}), 3);
    QCOMPARE(feeder.errors,
             QStringList{QStringLiteral("vantrel-feed: no banner named \"%1\" is running").arg(instance)});
    // Started before any banner, it waits.
    feeder.start({"--verbose", "--instance", instance, feed});
    QVERIFY(feeder.waitForError(QStringLiteral("is running; waiting for it")));
    {
        BannerProcess banner(m_glyphs, instance, {"--text", "old", "--speed", "6", "--start"});
        QVERIFY(banner.ready());
        Watcher watcher(instance);
        QVERIFY(watcher.waitForText(QStringLiteral("first")) > 0);

        // Stopped, it takes a new text at once and shows it from the first pass of the next Start.
        QVERIFY(BannerProcess::ok(banner.call(Command::Stop)));
        writeFeed(feed, QStringLiteral("second"));
        QVERIFY(feeder.waitForError(QStringLiteral("the banner, stopped, took the text")));
        const QJsonObject status = banner.call(Command::Status);
        QCOMPARE(statusIn(status).running, false);
        QCOMPARE(statusIn(status).text, QStringLiteral("second"));
        QVERIFY(BannerProcess::ok(banner.call(Command::Start)));
        QVERIFY(watcher.waitForPass(1));
        QCOMPARE(watcher.passes().value(1), QStringLiteral("second"));
        QVERIFY(banner.quit());
    }
    QVERIFY(feeder.waitForError(QStringLiteral("went away; waiting for it")));

    // A banner started again under the name gets the text handed over anew.
    BannerProcess again(m_glyphs, instance, {"--text", "fresh", "--speed", "6", "--start"});
    QVERIFY(again.ready());
    Watcher watcher(instance);
    QVERIFY(watcher.waitForText(QStringLiteral("second")) > 0);
    QCOMPARE(feeder.terminate(), 0);

    // --once hands over what it fetched and exits once the banner has taken it.
    writeFeed(feed, QStringLiteral("third"));
    FeederRun once(m_files->filePath(QStringLiteral("cache")), m_runtime->path());
    const int onceExit = once.run({"--once", "--instance", instance, feed});
    QVERIFY2(onceExit == 0, qPrintable(QString::number(onceExit) + u' ' + once.errors.join(u'\n')));
    QVERIFY(watcher.waitForText(QStringLiteral("third")) > 0);
    QVERIFY(again.quit());
}

void TestFeedBanner::aCommandIsFreshWhenItsPassBegins()
{
    // The command asks the banner which pass it runs in: a pass that shows "ran in pass N" must be
    // pass N + 1, so the output came from the run just before that pass began. It holds the banner
    // on its frame first, and the test lets it go on once the feeder has sent the output: a run that
    // a busy machine makes slower than the lead would otherwise miss its pass. The banner has the
    // output to read by then, and the lead's frames still to show before the pass can end.
    const QString instance = uniqueInstance(QStringLiteral("feed-command"));
    BannerProcess banner(m_glyphs, instance, {"--text", "waiting...", "--speed", "5", "--start"});
    QVERIFY(banner.ready());
    Watcher watcher(instance);
    const QString command =
        QStringLiteral("%1 --instance %2 pause >/dev/null && "
                       "%1 --instance %2 status | sed -n 's/.*\"pass\":\\([0-9]*\\).*/ran in pass \\1/p'")
            .arg(QStringLiteral(VANTREL_CTL), instance);
    FeederRun feeder(m_files->filePath(QStringLiteral("cache")), m_runtime->path());
    feeder.start({"--verbose", "--lead", "1500ms", "--instance", instance, "--command", command});
    for (int taken = 1; taken <= 3; ++taken) {
        QVERIFY(feeder.waitForErrors(QStringLiteral("handed over"), taken, 60'000));
        QVERIFY(BannerProcess::ok(banner.call(Command::Resume)));
        QVERIFY(feeder.waitForErrors(QStringLiteral("took the text for pass"), taken));
        const int pass = takenForPass(feeder.errors);
        QVERIFY(watcher.waitForPass(pass));
        QCOMPARE(watcher.passes().value(pass), QStringLiteral("ran in pass %1").arg(pass - 1));
    }
    QCOMPARE(feeder.terminate(), 0);
    QVERIFY(banner.quit());
}

void TestFeedBanner::aHeadlineAcrossTheLineTakesAWholePass()
{
    // A pass that enters from the other family's position loses frames at its start: the first
    // headline after a short greeting would show already filling the row.
    const QString instance = uniqueInstance(QStringLiteral("feed-across"));
    BannerProcess banner(m_glyphs, instance, {"--text", "Short 9", "--speed", "6", "--start"});
    QVERIFY(banner.ready());
    Watcher watcher(instance);
    const QString feed = m_files->filePath(QStringLiteral("feed.json"));
    const QString headline = QStringLiteral("A headline of thirty letters!!");
    writeFeed(feed, headline);
    FeederRun feeder(m_files->filePath(QStringLiteral("cache")), m_runtime->path());
    feeder.start({"--verbose", "--instance", instance, feed});
    int pass = watcher.waitForText(headline);
    QVERIFY(pass > 0);
    QCOMPARE(watcher.frames(pass), 20 + (30 - 20) + 20);
    writeFeed(feed, QStringLiteral("Short 8"));
    pass = watcher.waitForText(QStringLiteral("Short 8"));
    QVERIFY(pass > 0);
    QCOMPARE(watcher.frames(pass), 7 + (20 - 7) + (7 - 1));
    QCOMPARE(feeder.terminate(), 0);
    QVERIFY(banner.quit());
}

QTEST_MAIN(TestFeedBanner)
#include "tst_feedbanner.moc"
