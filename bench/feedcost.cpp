// SPDX-License-Identifier: MIT
#include "feedcost.h"

#include "feed/feedparser.h"
#include "probe.h"
#include "remote/client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>

#include <chrono>
#include <cstdio>
#include <thread>

namespace bench {
namespace {

// The heading takes its seconds from this value, but the table row and its label "CPU over 60 s"
// are fixed text, so a new value has to be written there too. The window and the settling before
// it must also stay well inside the feeder's --every.
constexpr int IdleMs = 60'000;
constexpr int SettleMs = 2000;
// Applied twice in idlePart, once for the banner to answer and once for the feed's text to reach
// it, so getting ready may take about twice this.
constexpr int ReadyMs = 20'000;
constexpr double IdleGoal = 0.01; // per cent of one core
constexpr double MemoryGoal = 1.2;
constexpr double ParseGoal = 2.0;
// Counted runs only; parsePart makes two more before them.
constexpr int ParseRuns = 15;

// A feed of about a megabyte: items with titles, summaries with markup, and dates.
QByteArray megabyteFeed()
{
    QByteArray feed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Bench</title>"
        "<ttl>10</ttl>";
    // The size is looked at before each item is added, so the feed ends up past 1,048,576 bytes by
    // at most one item and the closing tags.
    for (int i = 0; feed.size() < 1024 * 1024; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The summary's markup is escaped, so an XML reader meets it as plain text and taking the
        // tags out is left to the feed parser. The minutes run from 10 to 59, always two digits;
        // item 50 has the same date as item 0.
        feed += "<item><title>Headline number " + n +
                " &amp; what followed, in f\xc3\xbcll</title><link>"
                "https://news.example.org/" +
                n +
                "</link><description>&lt;p&gt;The &lt;b&gt;summary&lt;/b&gt; "
                "of item " +
                n +
                ", with a few words more to make it as long as summaries are.&lt;/p&gt;"
                "</description><pubDate>Mon, 01 Jan 2024 10:" +
                QByteArray::number(10 + i % 50) + ":00 GMT</pubDate></item>";
    }
    return feed + "</channel></rss>";
}

// A server on 127.0.0.1 that answers every request with the feed and closes.
class FeedServer
{
public:
    explicit FeedServer(QByteArray body)
        : m_body(std::move(body))
    {
        // The lambdas hold this, and they run only while this process's event loop does: a client
        // gets its answer during spinUntil, not during sleepMs.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/rss+xml\r\n"
                        "Content-Length: " +
                        QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    // Qt sends what is still waiting to be written before it closes the
                    // connection, so the body is not cut short.
                    socket->disconnectFromHost();
                    // Counts answers handed to a socket; idlePart reads it to learn that both
                    // clients have asked.
                    ++requests;
                });
            }
        });
        // With no port given the system picks a free one, which url() then reads back.
        m_server.listen(QHostAddress::LocalHost);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/feed"; }
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_body;
};

// Spins this process's event loop, where the server answers, until done says so.
template<typename Done>
bool spinUntil(Done done, int ms)
{
    // The LL factor makes the product 64 bits wide: 20,000 ms is 20,000,000,000 ns, too much for
    // an int.
    const long long deadline = probe::steadyNowNs() + ms * 1'000'000LL;
    // The deadline is checked only between rounds, so a done that blocks, as a remote call may for
    // 500 ms, can run past it.
    while (probe::steadyNowNs() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
    }
    return false;
}

// Blocks the thread without running its event loop, so the measuring process does next to nothing
// while the children are being measured.
void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Per cent of one core: 6 ms of CPU over 60 s gives 0.01, just the goal.
double idleShare(long long cpuNs, long long wallNs)
{
    return 100.0 * double(cpuNs) / double(wallNs);
}

bool idlePart(const Probes &probes, const GlyphSet &glyphs)
{
    // The feed the feeder fetches once and then leaves alone for --every.
    FeedServer server(QByteArray("<rss><channel><item><title>Bench headline</title></item></channel></rss>"));
    const QString instance = QStringLiteral("bench-feed");
    Child banner, feeder, reference;
    // Stopped at first, so that it takes the feeder's text at once; started once it has.
    if (!banner.start(probes.program,
                      {"--picture-folder", glyphs.path().toStdString(), "--instance", instance.toStdString()},
                      probes.env)) {
        std::printf("   The banner did not start.\n");
        return false;
    }
    Child::Environment env = probes.env;
    // A cache folder of the run's own, so that the feeder does not work from the user's.
    const QByteArray cache = qgetenv("XDG_RUNTIME_DIR") + "/feed-cache";
    env["XDG_CACHE_HOME"] = cache.toStdString();
    // The order matters: the feeder starts only once the banner answers, and the reference only if
    // the feeder did. Ten minutes between fetches is far longer than getting ready, settling and
    // measuring together, so no second fetch falls due in the window.
    const bool started =
        spinUntil(
            [&] { return Remote::call(instance, {.command = Remote::Command::Status}, 500).has_value(); },
            ReadyMs) &&
        feeder.start(probes.feed, {"--instance", instance.toStdString(), "--every", "10m", server.url()},
                     env) &&
        reference.start(probes.netref, {"--url", server.url()}, env);
    // Ready once the banner holds the feed's text and the reference has its answer.
    bool referenceReady = false;
    const bool ready =
        started && spinUntil(
                       [&] {
                           // Waiting for the reference blocks the event loop that has to serve it,
                           // so the wait begins only after two requests have been answered, and
                           // the flag keeps it from being repeated.
                           if (!referenceReady && server.requests >= 2)
                               referenceReady = reference.waitFor("ready", 100).has_value();
                           const std::optional<QJsonObject> reply =
                               Remote::call(instance, {.command = Remote::Command::Status}, 500);
                           // Without a reply this is a default Status, so holding a Status proves
                           // nothing by itself; the comparison of the text decides.
                           const auto status = reply ? Remote::parseStatus(*reply)
                                                     : std::variant<Remote::Status, Remote::Failure>();
                           return referenceReady && std::holds_alternative<Remote::Status>(status) &&
                                  std::get<Remote::Status>(status).text == u"Bench headline";
                       },
                       ReadyMs);
    const std::optional<QJsonObject> start =
        Remote::call(instance, {.command = Remote::Command::Start}, 5000);
    if (!ready || !start || Remote::failureOf(*start)) {
        std::printf("   The feeder, its banner or its reference did not get going (%d requests served).\n",
                    server.requests);
        return false;
    }
    // Leaves the work of starting up and of the first fetch outside the window.
    sleepMs(SettleMs);
    const long long t0 = probe::steadyNowNs();
    // Running totals, of which only the difference counts. The wall clock is read before these and
    // again after the second pair, so it spans both readings.
    const long long feeder0 = feeder.cpuNs(), reference0 = reference.cpuNs();
    sleepMs(IdleMs);
    const long long feeder1 = feeder.cpuNs(), reference1 = reference.cpuNs();
    const long long wall = probe::steadyNowNs() - t0;
    const long long feederRss = feeder.peakRssKb(), referenceRss = reference.peakRssKb();
    // A negative CPU time or a peak of zero or less means there was no reading; this also keeps
    // zero out of the division below.
    if (feeder0 < 0 || feeder1 < 0 || reference0 < 0 || reference1 < 0 || feederRss <= 0 ||
        referenceRss <= 0) {
        std::printf("   A probe ended early.\n");
        return false;
    }
    const double feederShare = idleShare(feeder1 - feeder0, wall);
    const double referenceShare = idleShare(reference1 - reference0, wall);
    const double memoryRatio = double(feederRss) / double(referenceRss);
    // Only the feeder is held to the goal; the reference's share is printed for comparison.
    const bool idleMet = feederShare <= IdleGoal;
    const bool memoryMet = memoryRatio <= MemoryGoal;
    std::printf("   %-44s %12s %14s %8s   %s\n", "", "vantrel-feed", "QNAM alone", "ratio", "goal");
    std::printf("   %-44s %9.4f %% %11.4f %%            <= %.2f %%  %s\n",
                "CPU over 60 s between fetches, of one core", feederShare, referenceShare, IdleGoal,
                verdict(idleMet));
    std::printf("   %-44s %9.1f MB %11.1f MB %7.2fx   <= %.1fx   %s\n", "peak RSS",
                double(feederRss) / 1024.0, double(referenceRss) / 1024.0, memoryRatio, MemoryGoal,
                verdict(memoryMet));
    std::printf(
        "   (CPU time: vantrel-feed %.2f ms, the reference %.2f ms; the feeder holds a watch on a banner\n"
        "   running its text at 300 ms and fetched its feed once, %d requests served in all)\n",
        double(feeder1 - feeder0) / 1e6, double(reference1 - reference0) / 1e6, server.requests);
    std::fflush(stdout);
    feeder.terminate();
    feeder.finish(5000);
    return idleMet && memoryMet;
}

// Each run times the bare reader and then the full path over the same bytes, so a slow spell of
// the machine tends to touch both.
bool parsePart()
{
    const QByteArray feed = megabyteFeed();
    std::vector<double> parseUs, readerUs;
    qsizetype chars = 0;
    for (int run = 0; run < ParseRuns + 2; ++run) {
        QElapsedTimer clock;
        clock.start();
        QXmlStreamReader reader(feed);
        qsizetype tokens = 0;
        // atEnd() is also true after an error, so a malformed feed ends the loop instead of
        // hanging it.
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        const qint64 readerNs = clock.nsecsElapsed();
        clock.restart();
        const Feed::ParseResult parsed = Feed::parseFeed(feed);
        // A feed that did not parse gives no lines, and the check below then ends the part.
        const QStringList lines =
            parsed.document ? Feed::itemLines(*parsed.document, 5, true) : QStringList();
        // Twenty spaces between items; for five lines that adds 80 to the character count printed.
        const QString text = lines.join(QString(20, u' '));
        const qint64 parseNs = clock.nsecsElapsed();
        // Checked after both times are taken, in the warm-up runs as well, so it costs the figures
        // nothing.
        if (!parsed.document || tokens == 0 || text.isEmpty()) {
            std::printf("   The megabyte feed did not read.\n");
            return false;
        }
        chars = text.size();
        if (run >= 2) { // two to warm up
            readerUs.push_back(double(readerNs) / 1000.0);
            parseUs.push_back(double(parseNs) / 1000.0);
        }
    }
    // Medians, so that one interrupted run does not move the result; a ratio of exactly 2.0 still
    // passes.
    const double ratio = median(parseUs) / median(readerUs);
    const bool met = ratio <= ParseGoal;
    std::printf("   %-44s %9.0f us %11.0f us %7.2fx   <= %.1fx   %s\n",
                format("a %.2f MB feed into text", double(feed.size()) / 1048576.0).c_str(), median(parseUs),
                median(readerUs), ratio, ParseGoal, verdict(met));
    std::printf(
        "   (the feed read, all its items kept, the newest five with summaries cleaned and joined:\n"
        "   %lld characters; beside QXmlStreamReader reading every token and doing nothing; medians of %d)\n",
        static_cast<long long>(chars), ParseRuns);
    std::fflush(stdout);
    return met;
}

} // namespace

bool runFeedCost(const Probes &probes, const GlyphSet &glyphs)
{
    std::printf(
        "7. The feeder. vantrel-feed with one web feed on 127.0.0.1, fetched once and left alone for\n"
        "   --every, feeding vantrel at 300 ms, beside a QCoreApplication holding a QNetworkAccessManager\n"
        "   that made one request to the same server; CPU over %d s read from outside, peak RSS after it.\n"
        "   Then a 1 MB RSS feed turned into text, in this process, beside QXmlStreamReader.\n",
        IdleMs / 1000);
    std::fflush(stdout);
    // Both parts run before their results are combined, so the parsing figures are printed even
    // when the idle part fails.
    const bool idleMet = idlePart(probes, glyphs);
    const bool parseMet = parsePart();
    const bool met = idleMet && parseMet;
    std::printf(
        "   Verdict: %s. Goals: at most %.2f %% of a core between fetches, peak RSS at most %.1fx the\n"
        "   reference's, a 1 MB feed into text in at most %.0fx the bare reader's time.\n\n",
        verdict(met), IdleGoal, MemoryGoal, ParseGoal);
    std::fflush(stdout);
    return met;
}

} // namespace bench
