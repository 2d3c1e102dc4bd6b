// SPDX-License-Identifier: MIT
#include "webcost.h"

#include "banner/rowtap.h"
#include "remote/remotecontrol.h"
#include "settings/settings.h"
#include "ui/main/form1.h"
#include "ui/main/glyphrow.h"
#include "web/webserver.h"

#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <map>
#include <memory>

namespace bench {
namespace {

// Measures what serving a banner to web pages costs, in two parts. The first runs banners as child
// processes and compares CPU with and without pages, and memory with and without the server. The
// second puts window, server and page in this process, so that one clock stamps a frame at both
// ends and the frame's serial joins the two times. Waiting is done by turning the event loop,
// since the sockets here are served by it.
constexpr int SpeedIndex = 5; // 100 ms a frame
constexpr int WindowMs = 5000;
constexpr int Rounds = 3;
constexpr int ReadyMs = 20'000;
constexpr double CpuGoal = 1.15;
constexpr double LatencyGoalMs = 20.0;
constexpr double MemoryGoalMb = 8.0;
constexpr int LatencySeconds = 15;

// Turns the event loop instead of sleeping, so that sockets keep reading and the window keeps
// ticking while the caller waits.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Pages that follow a banner: WebSockets that read everything and count the frames.
struct Pages
{
    std::vector<std::unique_ptr<QWebSocket>> sockets;

    // Starts all the connections at once, then polls until every socket held is connected or
    // ReadyMs has passed. A second call would add to the sockets already held and wait for those
    // too.
    bool open(const QUrl &url, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            socket->open(url);
            sockets.push_back(std::move(socket));
        }
        const long long deadline = nowNs() + ReadyMs * 1'000'000LL;
        while (nowNs() < deadline) {
            if (std::all_of(sockets.begin(), sockets.end(),
                            [](const auto &s) { return s->state() == QAbstractSocket::ConnectedState; }))
                return true;
            // The connections advance only while the event loop turns, so this wait is also what
            // lets them complete.
            runFor(20);
        }
        return false;
    }
};

// The banner's CPU share of one core over a window, the pages reading meanwhile.
double cpuShare(const Child &banner)
{
    const long long cpu0 = banner.cpuNs();
    const long long t0 = nowNs();
    runFor(WindowMs);
    // Divides by the time that really passed, not by WindowMs, as the loop may end late. For
    // example, 150 ms of CPU over 5000 ms gives 0.03, printed later as 3 %.
    return double(banner.cpuNs() - cpu0) / double(nowNs() - t0);
}

// Starts the child and returns the address of its event stream, or nothing if it failed to start
// or printed no address in time. Without the server the address is empty but present, so callers
// test only whether there is a value.
std::optional<QUrl> startBanner(Child &banner, const Probes &probes, const GlyphSet &glyphs,
                                const std::string &name, bool web)
{
    std::vector<std::string> args = {
        "--picture-folder", glyphs.path().toStdString(), "--text",     longText().toStdString(),
        "--speed",          std::to_string(SpeedIndex),  "--instance", name,
        "--start"};
    if (web) {
        args.push_back("--web");
        // Port 0 lets the system pick a free port, which is why the address has to be read from
        // the child's output below.
        args.push_back("127.0.0.1:0");
    }
    if (!banner.start(probes.program, args, probes.env))
        return std::nullopt;
    // With no server there is no address line to wait for, so a fixed pause stands in for it.
    if (!web) {
        runFor(1500);
        return QUrl();
    }
    const std::optional<std::string> line = banner.waitFor("http://", ReadyMs);
    if (!line)
        return std::nullopt;
    const QUrl page(QStringLiteral("http://") + QString::fromStdString(*line).trimmed());
    QUrl events = page;
    // Only the scheme and the path are replaced; the host, the port and any query stay as the
    // child printed them.
    events.setScheme(QStringLiteral("ws"));
    events.setPath(QStringLiteral("/events"));
    return events;
}

// The page on a thread of its own: when each frame's message came, by serial.
class Receiver : public QObject
{
public:
    void open(const QUrl &url)
    {
        // Created here and not in a constructor, so that the socket belongs to the thread this
        // object was moved to; open() must therefore be run on that thread.
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &message) {
            // Taken before the parsing, so that the time spent on JSON is not counted as latency.
            const long long at = nowNs();
            const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
            if (object.value(u"type").toString() != u"frame")
                return;
            // The main thread reads the map under the same mutex. A serial that comes twice keeps
            // its first time.
            QMutexLocker lock(&mutex);
            received.emplace(quint64(object.value(u"serial").toInteger()), at);
        });
        m_socket->open(url);
    }
    // Must run on the receiver's own thread while that thread's event loop still runs, because the
    // socket lives there. Deleting null is harmless if it was never opened.
    void close()
    {
        delete m_socket;
        m_socket = nullptr;
    }

    QMutex mutex;
    std::map<quint64, long long> received;

private:
    QWebSocket *m_socket = nullptr;
};

// When the window painted each frame, by the row's serial at the paint.
class PaintClock : public QObject
{
public:
    PaintClock(QWidget *row, RowTap &tap)
        : m_tap(tap)
    {
        row->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter sees the event before the row does, so this is the start of the paint. A
        // repaint of the same frame leaves the first time in place, as emplace does not overwrite.
        if (event->type() == QEvent::Paint)
            painted.emplace(m_tap.serial(), nowNs());
        // False passes the event on; otherwise the row would never paint.
        return false;
    }
    std::map<quint64, long long> painted;

private:
    RowTap &m_tap;
};

// Sorts its own copy, so the caller's order is kept. With 150 values and p 95 the index is 142,
// the 143rd smallest; the clamp matters at p 100, where the index would equal the size.
double percentile(std::vector<double> values, int p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * std::size_t(p) / 100)];
}

// Plays the banner in this process for LatencySeconds and matches the receiver's times to the
// row's by serial. The control and the server refer to the form, so they are declared after it and
// destroyed before it.
bool latencyPart()
{
    Settings settings;
    Form1 form(settings);
    if (!form.Load()) {
        std::printf("   The main window did not start (no picture folder).\n");
        return false;
    }
    form.txtVantrel->setPlainText(longText());
    form.cboSpeed->setCurrentIndex(SpeedIndex);
    form.show();
    Remote::Control control(form.run(), nullptr, QStringLiteral("bench-web-latency"));
    Web::Server server(control, form.run(), form.rowTap(),
                       QStringLiteral("benchtokenbenchtokenbenchtokenbenchtokenABC"));
    if (!server.listen({QHostAddress(QHostAddress::LocalHost), 0})) {
        std::printf("   The web server did not listen.\n");
        return false;
    }
    std::map<quint64, long long> ended;
    // Notes when the row finished each frame. The callback refers to locals of this function, so
    // it is removed once the run is over.
    const int key = form.rowTap().watch([&] { ended.emplace(form.rowTap().serial(), nowNs()); });
    PaintClock paints(form.picVantrel, form.rowTap());

    QThread thread;
    Receiver receiver;
    receiver.moveToThread(&thread);
    thread.start();
    QUrl url(server.url() + QStringLiteral("events"));
    url.setScheme(QStringLiteral("ws"));
    url.setQuery(QStringLiteral("token=") + server.token());
    QMetaObject::invokeMethod(&receiver, [&receiver, url] { receiver.open(url); });
    const long long deadline = nowNs() + ReadyMs * 1'000'000LL;
    // The banner starts only once the page is attached, so its first frames are not missed. On a
    // timeout the run still goes ahead, and if no frame matches, the part fails.
    while (server.clients() < 1 && nowNs() < deadline)
        runFor(20);
    form.cmdStart_Click();
    runFor(LatencySeconds * 1000);
    form.cmdStop_Click();
    // Gives messages still on their way time to arrive before the socket closes.
    runFor(200);
    // Blocks until the socket is gone, so that the thread can then be stopped with nothing left
    // living on it.
    QMetaObject::invokeMethod(
        &receiver, [&receiver] { receiver.close(); }, Qt::BlockingQueuedConnection);
    form.rowTap().unwatch(key);

    std::vector<double> fromPaint, fromEnd;
    {
        QMutexLocker lock(&receiver.mutex);
        // A frame received without a recorded time on the other side is left out, so the two lists
        // can differ in length.
        for (const auto &[serial, at] : receiver.received) {
            if (const auto paint = paints.painted.find(serial); paint != paints.painted.end())
                fromPaint.push_back(double(at - paint->second) / 1e6);
            if (const auto end = ended.find(serial); end != ended.end())
                fromEnd.push_back(double(at - end->second) / 1e6);
        }
    }
    thread.quit();
    thread.wait();
    // The frame's end is when the row hands its frame to the window to paint, in the same turn of
    // the event loop; under the offscreen platform the paint itself comes when Qt flushes, which
    // says nothing of the server.
    const double p95 = percentile(fromEnd, 95);
    std::printf("   frame latency, the row's frame to the page's message: p50 %.2f ms, p95 %.2f ms over %zu "
                "frames   <= %.0f ms  %s\n",
                percentile(fromEnd, 50), p95, fromEnd.size(), LatencyGoalMs,
                verdict(!fromEnd.empty() && p95 <= LatencyGoalMs));
    std::printf("   (from the window's paint event of the frame: p50 %.2f ms, p95 %.2f ms)\n",
                percentile(fromPaint, 50), percentile(fromPaint, 95));
    // The empty check is needed because the percentile of no values is 0, which would otherwise
    // meet the goal.
    return !fromEnd.empty() && p95 <= LatencyGoalMs;
}

} // namespace

// Runs the child-process part first and the latency part last. A child or page that fails to come
// up ends the whole measurement with false, since the later figures build on the earlier ones.
bool runWebCost(const Probes &probes)
{
    std::printf(
        "10. The web server: the banner at 100 ms as a child with --web, its CPU with pages following\n"
        "    it over /events against none, its peak memory against a banner without the server, and\n"
        "    a frame's latency to a page on loopback.\n");
    std::fflush(stdout);
    const GlyphSet glyphs;
    Child banner;
    const std::optional<QUrl> events = startBanner(banner, probes, glyphs, "bench-web", true);
    if (!events) {
        std::printf("   The banner with --web did not start.\n\n");
        return false;
    }
    runFor(1000);
    // Windows in turn without a page, with one, then with 32: pages only come, so that no window
    // counts one leaving.
    std::vector<double> none, one, many;
    for (int round = 0; round < Rounds; ++round)
        none.push_back(cpuShare(banner));
    Pages first, crowd;
    if (!first.open(*events, 1)) {
        std::printf("   The page did not connect.\n\n");
        return false;
    }
    for (int round = 0; round < Rounds; ++round)
        one.push_back(cpuShare(banner));
    // The first page stays connected, so 31 more make 32.
    if (!crowd.open(*events, 31)) {
        std::printf("   The 32 pages did not connect.\n\n");
        return false;
    }
    for (int round = 0; round < Rounds; ++round)
        many.push_back(cpuShare(banner));
    crowd.sockets.clear();
    // The memory with one page attached, against a banner of the same run with no server.
    runFor(3000);
    const long rssOn = banner.peakRssKb();
    Child plain;
    if (!startBanner(plain, probes, glyphs, "bench-web-off", false)) {
        std::printf("   The banner without --web did not start.\n\n");
        return false;
    }
    runFor(3000);
    const long rssOff = plain.peakRssKb();

    // The median of three windows sets aside a single disturbed one: 3.0, 3.1 and 9.0 % give 3.1
    // %.
    const double noneCpu = median(none), oneCpu = median(one), manyCpu = median(many);
    // Going from 3.0 % to 3.3 % gives 1.10 and meets the goal; 3.5 % gives about 1.17 and misses
    // it.
    const double ratio = noneCpu > 0 ? oneCpu / noneCpu : 0;
    const double memoryMb = double(rssOn - rssOff) / 1024.0;
    std::printf("   %-34s %9.2f %% of a core\n", "CPU, no page", noneCpu * 100);
    std::printf("   %-34s %9.2f %% of a core %6.2fx   <= %.2fx  %s\n", "CPU, one page", oneCpu * 100, ratio,
                CpuGoal, verdict(ratio <= CpuGoal));
    std::printf("   %-34s %9.2f %% of a core %6.2fx   (reported)\n", "CPU, 32 pages", manyCpu * 100,
                noneCpu > 0 ? manyCpu / noneCpu : 0);
    std::printf("   %-34s %9.1f MB against %.1f MB: %+.1f MB   <= +%.0f MB  %s\n", "peak memory, server on",
                double(rssOn) / 1024.0, double(rssOff) / 1024.0, memoryMb, MemoryGoalMb,
                verdict(memoryMb <= MemoryGoalMb));
    std::fflush(stdout);
    // Run before the goals are combined, so the latency is measured and printed even if CPU or
    // memory has missed.
    const bool latencyMet = latencyPart();
    const bool met = ratio <= CpuGoal && memoryMb <= MemoryGoalMb && latencyMet;
    std::printf("   Verdict: %s.\n\n", verdict(met));
    std::fflush(stdout);
    return met;
}

} // namespace bench
