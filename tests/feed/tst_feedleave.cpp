// SPDX-License-Identifier: MIT
#include "feedsupport.h"
#include "support/fakebanner.h"
#include "support/glyphfolder.h"
#include "support/remoteclient.h"

#include <QFile>
#include <QSaveFile>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>

using Answer = FakeBanner::Answer;

namespace {

// Whether the process is stopped by a signal, as /proc tells it.
bool isStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state follows the program's name, which is in parentheses and may hold anything.
    const qsizetype at = line.lastIndexOf(')');
    return at > 0 && line.mid(at + 2, 1) == "T";
}

bool saidWatch(const FakeBanner &peer)
{
    return peer.lines.contains(Remote::encodeRequest({.command = Remote::Command::Watch}).trimmed());
}
bool saidStatus(const FakeBanner &peer)
{
    return peer.lines.contains(Remote::encodeRequest({.command = Remote::Command::Status}).trimmed());
}

} // namespace

Q_DECLARE_METATYPE(std::optional<FakeBanner::Answer>)

// vantrel-feed ends at once on SIGTERM whatever its banner does: frozen, gone, or answering
// slowly, nothing it waits for from the banner holds it up. Each case signals the feeder while it
// waits, and sees it end while the banner is still stuck.
class TestFeedLeave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void whateverTheBannerDoes_data();
    void whateverTheBannerDoes();
    void aBannerFrozenWhileItIsFed();

private:
    std::unique_ptr<RuntimeDir> m_runtime;
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestFeedLeave::initTestCase()
{
    m_runtime = std::make_unique<RuntimeDir>();
}

void TestFeedLeave::init()
{
    m_files = std::make_unique<QTemporaryDir>();
}

void TestFeedLeave::whateverTheBannerDoes_data()
{
    QTest::addColumn<std::optional<Answer>>("banner");
    QTest::addColumn<bool>("once");
    QTest::newRow("gone") << std::optional<Answer>() << false;
    QTest::newRow("never answers") << std::optional<Answer>(Answer::Nothing) << false;
    QTest::newRow("slow: the watch answered, the status not yet")
        << std::optional<Answer>(Answer::WatchOnly) << false;
    QTest::newRow("--once, never answers") << std::optional<Answer>(Answer::Nothing) << true;
}

void TestFeedLeave::whateverTheBannerDoes()
{
    QFETCH(std::optional<Answer>, banner);
    QFETCH(bool, once);
    const QString instance = uniqueInstance(QStringLiteral("feed-leave"));
    std::optional<FakeBanner> peer;
    if (banner)
        peer.emplace(instance, *banner);
    const QString feed = m_files->filePath(QStringLiteral("feed.json"));
    writeFeed(feed, QStringLiteral("headline"));
    FeederRun feeder(m_files->filePath(QStringLiteral("cache")), m_runtime->path());
    QStringList arguments{"--instance", instance, feed};
    if (once)
        arguments.prepend(QStringLiteral("--once"));
    feeder.start(arguments);
    // Signalled once it waits for the banner.
    if (!peer)
        QVERIFY(feeder.waitForError(QStringLiteral("is running; waiting for it")));
    else if (once || *banner == Answer::WatchOnly)
        QVERIFY(QTest::qWaitFor([&] { return saidStatus(*peer); }));
    else
        QVERIFY(QTest::qWaitFor([&] { return saidWatch(*peer); }));
    QCOMPARE(feeder.terminate(), 0);
}

void TestFeedLeave::aBannerFrozenWhileItIsFed()
{
    GlyphFolder glyphs;
    QVERIFY(glyphs.isValid());
    const QString instance = uniqueInstance(QStringLiteral("feed-frozen"));
    QProcess banner;
    banner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    banner.start(QStringLiteral(VANTREL_PROGRAM), {"--picture-folder", glyphs.path(), "--instance", instance,
                                                   "--text", "old", "--speed", "6", "--start"});
    QVERIFY(QTest::qWaitFor(
        [&] {
            RemoteClient client(instance);
            return client.isConnected() && isOk(client.call({.command = Remote::Command::Status}));
        },
        30'000));
    const QString feed = m_files->filePath(QStringLiteral("feed.json"));
    writeFeed(feed, QStringLiteral("first"));
    FeederRun feeder(m_files->filePath(QStringLiteral("cache")), m_runtime->path());
    feeder.start({"--verbose", "--instance", instance, feed});
    QVERIFY(feeder.waitForError(QStringLiteral("took the text for pass")));

    // Frozen with a hand-over and the feeder's questions in flight.
    ::kill(pid_t(banner.processId()), SIGSTOP);
    QVERIFY(QTest::qWaitFor([&] { return isStopped(banner.processId()); }));
    writeFeed(feed, QStringLiteral("second"));
    QVERIFY(feeder.waitForErrors(QStringLiteral("handed over"), 2));
    QCOMPARE(feeder.terminate(), 0);
    QVERIFY(isStopped(banner.processId()));

    // The banner, resumed, goes on as before.
    ::kill(pid_t(banner.processId()), SIGCONT);
    RemoteClient client(instance);
    QVERIFY(isOk(client.call({.command = Remote::Command::Quit})));
    QVERIFY(QTest::qWaitFor([&] { return banner.state() == QProcess::NotRunning; }, 30'000));
}

QTEST_MAIN(TestFeedLeave)
#include "tst_feedleave.moc"
