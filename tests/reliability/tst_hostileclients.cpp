// SPDX-License-Identifier: MIT
#include "banner/picturerow.h"
#include "probes.h"
#include "remote/remotecontrol.h"
#include "remote/server.h"
#include "run/runcontroller.h"
#include "support/remoteclient.h"
#include "support/settingsstore.h"
#include "text/preparetext.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using namespace probes;
using Remote::Command;
using Remote::Request;

namespace {

// How long a connection may stay without a request here: short, so that idle clients come and go
// many times in one attack.
constexpr int IdleMs = 300;
// The shortest stretch a tick rate is measured over.
constexpr int MeasureMs = 500;
// Frames that must come while hostile clients are connected.
constexpr qint64 TicksDuring = 200;
// Hostile clients an attack goes through: more than Server::MaxSessions, so that a session the
// server forgets to count off locks the next ones out.
constexpr int Rounds = 2 * Remote::Server::MaxSessions;
// Only decides a failure.
constexpr int BoundMs = 30'000;
constexpr qint64 GrowthBound = 16 * MiB;

// Runs the event loop until done() holds or boundMs pass. QTest::qWaitFor sleeps 10 ms between its
// rounds of events, which would hold the banner to a hundred frames a second.
bool spinUntil(const std::function<bool()> &done, int boundMs = BoundMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// A non-blocking connection to a banner's socket; -1 with errno set when there is none (EAGAIN
// while the banner's listen queue is full).
int connectTo(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path) {
        ::close(fd);
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Whether the banner has closed its end; a closed peer shows as a hang-up with data still unread.
bool peerClosed(int fd)
{
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

bool ok(const QJsonObject &reply)
{
    return isOk(reply);
}

// What the banner said on a connection, line by line: "ok" or its error, " | " between lines.
QString summary(const QByteArray &received)
{
    if (received.isEmpty())
        return QStringLiteral("(nothing)");
    QStringList said;
    const QList<QByteArray> lines = received.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i == lines.size() - 1;
        if (last && lines[i].isEmpty())
            break;
        const QJsonObject reply = QJsonDocument::fromJson(lines[i]).object();
        if (last)
            said.append(QStringLiteral("(half a line)"));
        else if (ok(reply))
            said.append(QStringLiteral("ok"));
        else
            said.append(Remote::failureOf(reply)->kind == Remote::Failure::Kind::Malformed
                            ? QStringLiteral("(no reply)")
                            : Remote::failureOf(reply)->message);
    }
    return said.join(QStringLiteral(" | "));
}

// What each hostile client does from connecting until the banner closes it or it hangs up.
struct Behaviour
{
    QByteArray opening; // sent first
    QByteArray endless; // then sent over and over, up to cap bytes in all
    qint64 cap = 0;
    int hangUpWithin = -1; // hangs up 0..hangUpWithin banner ticks after the opening; -1: never
};

Behaviour sends(const QByteArray &opening)
{
    return {opening, {}, 0, -1};
}

Behaviour streams(const QByteArray &chunk, qint64 cap)
{
    return {{}, chunk, cap, -1};
}

Behaviour hangsUp(const QByteArray &opening, int within)
{
    return {opening, {}, 0, within};
}

// Hostile clients on bare sockets, in a thread of their own as another program's would be: the
// banner's thread spends on them only what its server does, and an endless writer buffers nothing
// here. Keeps `concurrency` clients connected, each that ends replaced by a new one, until `total`
// have connected or stop() ends the attack.
class Attacker : public QObject
{
public:
    struct Tally
    {
        QMap<QString, int> answers; // what the banner said to each client it closed
        int hungUp = 0;
        int open = 0;
        int connected = 0;
        qint64 mostWritten = 0; // by one client
        int ended() const
        {
            int n = hungUp;
            for (const int count : answers)
                n += count;
            return n;
        }
    };

    explicit Attacker(const std::atomic<qint64> &ticks)
        : m_ticks(ticks)
        , m_pump(new QTimer(this))
    {
        m_pump->setTimerType(Qt::PreciseTimer);
        m_pump->setInterval(1);
        connect(m_pump, &QTimer::timeout, this, [this] { pump(); });
    }
    ~Attacker() override { stop(); }

    // Thread-safe, like tally().
    void start(const QString &path, const Behaviour &behaviour, int concurrency, int total)
    {
        QMetaObject::invokeMethod(
            this,
            [=, this] {
                stop();
                m_path = QFile::encodeName(path);
                m_behaviour = behaviour;
                m_concurrency = concurrency;
                m_total = total;
                {
                    QMutexLocker lock(&m_mutex);
                    m_tally = {};
                }
                m_pump->start();
                pump();
            },
            Qt::BlockingQueuedConnection);
    }

    // Hangs up every client still connected; those are not counted.
    Tally finish()
    {
        QMetaObject::invokeMethod(
            this, [this] { stop(); }, Qt::BlockingQueuedConnection);
        return tally();
    }

    Tally tally() const
    {
        QMutexLocker lock(&m_mutex);
        return m_tally;
    }

private:
    struct Client
    {
        int fd = -1;
        QSocketNotifier *reader = nullptr;
        QSocketNotifier *writer = nullptr;
        QByteArray received;
        qint64 written = 0;
        bool writing = true;
        bool openingOut = false;
        qint64 hangUpAt = -1; // the tick count at which it hangs up
    };

    void pump()
    {
        const qint64 now = m_ticks.load();
        // A slot takes a new client only three banner ticks after its last one ended: the tick
        // after next comes in a round of the banner's events that began after the hang-up, so by
        // the third one the server has seen it. The sessions the server counts then stay below
        // twice the concurrency, and the well-behaved client beside them is always let in.
        std::erase_if(m_slotsFreeAt, [now](qint64 at) { return at <= now; });
        std::vector<int> due;
        for (const auto &[serial, client] : m_clients) {
            if (client.hangUpAt >= 0 && now >= client.hangUpAt)
                due.push_back(serial);
        }
        for (const int serial : due)
            end(serial, std::nullopt);
        while (m_started < m_total &&
               qsizetype(m_clients.size()) + qsizetype(m_slotsFreeAt.size()) < m_concurrency) {
            const int fd = connectTo(m_path);
            if (fd < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    count(QStringLiteral("cannot connect: ") + QString::fromLocal8Bit(std::strerror(errno)));
                break; // the listen queue is full, or worse: try again next round
            }
            const int serial = ++m_started;
            Client &client = m_clients[serial];
            client.fd = fd;
            client.reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(client.reader, &QSocketNotifier::activated, this, [this, serial] { readSome(serial); });
            client.writer = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            client.writer->setEnabled(false);
            connect(client.writer, &QSocketNotifier::activated, this, [this, serial] { writeSome(serial); });
            countConnected();
            writeSome(serial);
        }
    }

    void writeSome(int serial)
    {
        const auto found = m_clients.find(serial);
        if (found == m_clients.end())
            return;
        Client &c = found->second;
        const QByteArray &opening = m_behaviour.opening;
        const QByteArray &endless = m_behaviour.endless;
        while (c.writing) {
            QByteArrayView data;
            if (c.written < opening.size()) {
                data = QByteArrayView(opening).sliced(c.written);
            } else if (!endless.isEmpty() && c.written < m_behaviour.cap) {
                data = QByteArrayView(endless).sliced((c.written - opening.size()) % endless.size());
                data = data.first(std::min(data.size(), m_behaviour.cap - c.written));
            } else {
                c.writing = false;
                break;
            }
            const ssize_t n = ::send(c.fd, data.data(), std::size_t(data.size()), MSG_NOSIGNAL);
            if (n > 0) {
                c.written += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                c.writer->setEnabled(true);
                break;
            } else if (!(n < 0 && errno == EINTR)) {
                // The banner closed its end; what it said is still there to read.
                c.writing = false;
            }
        }
        if (!c.writing)
            c.writer->setEnabled(false);
        if (c.openingOut || c.written < opening.size())
            return;
        c.openingOut = true;
        if (m_behaviour.hangUpWithin >= 0) {
            const int delay = serial % (m_behaviour.hangUpWithin + 1);
            if (delay == 0)
                end(serial, std::nullopt);
            else
                c.hangUpAt = m_ticks.load() + delay;
        }
    }

    void readSome(int serial)
    {
        const auto found = m_clients.find(serial);
        if (found == m_clients.end())
            return;
        Client &c = found->second;
        for (;;) {
            char buffer[16 * 1024];
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.received.append(buffer, n);
                if (c.received.size() > MiB) {
                    end(serial, QStringLiteral("(more than 1 MiB said)"));
                    return;
                }
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else if (!(n < 0 && errno == EINTR)) {
                end(serial, summary(c.received)); // closed, or reset with unread data left
                return;
            }
        }
    }

    // answer: what the banner said before it closed the connection; nothing when the client hung up.
    void end(int serial, const std::optional<QString> &answer)
    {
        const auto found = m_clients.find(serial);
        Client &c = found->second;
        for (QSocketNotifier *notifier : {c.reader, c.writer}) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        ::close(c.fd);
        {
            QMutexLocker lock(&m_mutex);
            m_tally.mostWritten = std::max(m_tally.mostWritten, c.written);
            if (answer)
                ++m_tally.answers[*answer];
            else
                ++m_tally.hungUp;
            --m_tally.open;
        }
        m_clients.erase(found);
        m_slotsFreeAt.push_back(m_ticks.load() + 3);
    }

    void stop()
    {
        m_pump->stop();
        while (!m_clients.empty()) {
            Client &c = m_clients.begin()->second;
            delete c.reader;
            delete c.writer;
            ::close(c.fd);
            m_clients.erase(m_clients.begin());
        }
        m_slotsFreeAt.clear();
        m_started = 0;
        m_total = 0;
        QMutexLocker lock(&m_mutex);
        m_tally.open = 0;
    }

    void count(const QString &answer)
    {
        QMutexLocker lock(&m_mutex);
        ++m_tally.answers[answer];
    }

    void countConnected()
    {
        QMutexLocker lock(&m_mutex);
        ++m_tally.open;
        ++m_tally.connected;
    }

    const std::atomic<qint64> &m_ticks;
    QTimer *m_pump;
    QByteArray m_path;
    Behaviour m_behaviour;
    int m_concurrency = 0;
    int m_total = 0;
    int m_started = 0;
    std::map<int, Client> m_clients;
    std::vector<qint64> m_slotsFreeAt;
    mutable QMutex m_mutex;
    Tally m_tally;
};

// A banner's run that serves remote requests under a name of its own, running a short text at the
// fastest speed on its own timer, drawing from real glyph files.
struct RunningBanner
{
    explicit RunningBanner(int idleMs)
    {
        run.setPictureFolder(glyphs.path());
        server.setIdleTimeout(idleMs);
        if (server.listen(instance) != Remote::Server::Listen::Listening)
            qFatal("cannot listen as %s", qPrintable(instance));
        control.serve(server);
        QObject::connect(run.timer(), &QTimer::timeout, run.timer(), [this] { ++ticks; });
        run.setSpeed(6);
        run.setTypedText(QStringLiteral("Hi"));
        if (!run.start())
            qFatal("the banner did not start");
    }

    qint64 frames() const { return timeouts.size(); }

    double ticksPerSecond(int ms)
    {
        const qint64 from = frames();
        QElapsedTimer clock;
        clock.start();
        spinUntil([&] { return clock.elapsed() >= ms; });
        return double(frames() - from) * 1000 / double(clock.elapsed());
    }

    GlyphFolder glyphs;
    PictureRow row;
    RunController run{row};
    QString instance = uniqueInstance(QStringLiteral("hostile"));
    Remote::Server server;
    Remote::Control control{run, nullptr, instance};
    QSignalSpy timeouts{run.timer(), &QTimer::timeout};
    // The same count, for the attacker's thread.
    std::atomic<qint64> ticks{0};
};

// A well-behaved client beside an attack: asks for status, and again as soon as it is answered.
class Prober
{
public:
    explicit Prober(QString instance)
        : m_instance(std::move(instance))
    {}

    // Called often while the attack runs.
    void poll()
    {
        if (m_client && (!m_client->lines.isEmpty() || !m_client->isConnected())) {
            if (m_client->lines.isEmpty())
                errors.append(QStringLiteral("closed without an answer"));
            else if (ok(m_client->lines.constFirst()))
                ++answered;
            else
                errors.append(failureIn(m_client->lines.constFirst()).message);
            m_client.reset();
        }
        if (!m_client) {
            m_client = std::make_unique<RemoteClient>(m_instance);
            m_client->send(Request{.command = Command::Status});
        }
    }

    int answered = 0;
    QStringList errors;

private:
    QString m_instance;
    std::unique_ptr<RemoteClient> m_client;
};

// One status request on a connection of its own: the reply, or an empty object when none came.
QJsonObject askStatus(const QString &instance)
{
    RemoteClient client(instance);
    client.send(Request{.command = Command::Status});
    spinUntil([&] { return !client.lines.isEmpty() || !client.isConnected(); });
    return client.lines.value(0);
}

double megabytes(qint64 bytes)
{
    return double(bytes) / double(MiB);
}

} // namespace

Q_DECLARE_METATYPE(Behaviour)

// Hostile remote-control clients against a banner running at the fastest speed: clients that say
// nothing, say garbage, never stop talking, never listen, come in the hundreds, or hang up halfway.
// Through all of it the banner's frames keep coming, a well-behaved client is served, memory stays
// bounded, and each hostile client is dropped with the answer it is owed.
class TestHostileClients : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void attacksWhileRunning_data();
    void attacksWhileRunning();
    void hundredsOfConnectionsAtOnce();
    void aWatcherThatNeverReadsIsDropped();
    void aWatcherThatStopsReadingIsDroppedOnceItStalls();

private:
    QTemporaryDir m_settingsDir;
    std::unique_ptr<RuntimeDir> m_runtime;
    // Where the attackers run.
    QThread m_thread;
};

void TestHostileClients::initTestCase()
{
    isolateSettings(m_settingsDir);
    m_runtime = std::make_unique<RuntimeDir>();
    m_thread.start();
}

void TestHostileClients::cleanupTestCase()
{
    m_thread.quit();
    m_thread.wait();
}

void TestHostileClients::attacksWhileRunning_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    // Hostile clients connected at once. The server may still count a slot's previous client for a
    // moment after it hung up, so twice this plus the well-behaved client must stay well below
    // Remote::Server::MaxSessions: at 16 it came to 32 exactly, and the good client could be turned
    // away on a loaded machine.
    QTest::addColumn<int>("concurrency");
    // What the banner may say to each client it closes; empty where every client hangs up first.
    QTest::addColumn<QStringList>("answers");

    const QStringList notJson{QStringLiteral("a request is one JSON object on one line")};
    const QStringList idle{QStringLiteral("no request")};
    const QByteArray status = Remote::encodeRequest({.command = Command::Status});
    QByteArray binary(16, '\0');
    for (int b = 0; b < 256; ++b) {
        if (b != '\n')
            binary.append(char(b));
    }
    binary.append('\n');
    QByteArray statusLines;
    while (statusLines.size() < 64 * 1024)
        statusLines += status;

    // Served sessions idle out here, so more of them are open at once.
    QTest::newRow("silent") << Behaviour{} << 10 << idle;
    QTest::newRow("garbage") << sends("%$#@! status please ]]}{\n") << 8 << notJson;
    QTest::newRow("binary with NULs") << sends(binary) << 8 << notJson;
    QTest::newRow("NUL after a request") << sends(status.chopped(1) + '\0' + '\n') << 8 << notJson;
    // Taken as a string like any other: no command has that name.
    QTest::newRow("NUL inside a command")
        << sends(QByteArray(R"({"command":"sta)") + '\0' + R"(tus"})" + '\n') << 8
        << QStringList{QStringLiteral("unknown command: sta") + QChar(0) + QStringLiteral("tus")};
    QTest::newRow("NULs without a line break") << sends(QByteArray(4096, '\0')) << 10 << idle;
    // Deeper than any parser may recurse on a thread's stack.
    QTest::newRow("deep nesting") << sends(QByteArray(200'000, '[') + '\n') << 8 << notJson;
    QTest::newRow("endless line") << streams(QByteArray(64 * 1024, 'x'), 8 * MiB) << 8
                                  << QStringList{QStringLiteral("request too long")};
    // Blank lines are no request: a few are let pass, a stream of them ends the connection, so
    // they cannot hold the banner's frames back.
    QTest::newRow("blank lines") << sends(QByteArray(64 * 1024, '\n')) << 10 << idle;
    QTest::newRow("a stream of blank lines") << streams(QByteArray(64 * 1024, '\n'), 4 * MiB) << 10 << idle;
    // One request per connection: the first is answered, the rest go with the connection.
    QTest::newRow("request flood") << streams(statusLines, 8 * MiB) << 8 << QStringList{QStringLiteral("ok")};
    QTest::newRow("hang up mid-request") << hangsUp(R"({"command":"sta)", 0) << 8 << QStringList();
    QTest::newRow("hang up before the reply") << hangsUp(status, 0) << 8 << QStringList();
    QTest::newRow("hang up waiting for a pass")
        << hangsUp(Remote::encodeRequest({.command = Command::WaitPass, .passes = 1}), 60) << 8
        << QStringList{QStringLiteral("ok")};
    QTest::newRow("hang up waiting for many passes")
        << hangsUp(Remote::encodeRequest({.command = Command::WaitPass, .passes = Remote::MaxPasses}), 60)
        << 8 << QStringList();
    QTest::newRow("hang up watching")
        << hangsUp(Remote::encodeRequest({.command = Command::Watch}), 60) << 8 << QStringList();
    // Held sessions have places of their own: more of them than there are places for short
    // requests keep none out.
    QTest::newRow("watchers beyond the short places")
        << hangsUp(Remote::encodeRequest({.command = Command::Watch}), 200) << 2 * Remote::Server::MaxSessions
        << QStringList();
    QTest::newRow("waiters beyond the short places")
        << hangsUp(Remote::encodeRequest({.command = Command::WaitPass, .passes = Remote::MaxPasses}), 200)
        << 2 * Remote::Server::MaxSessions << QStringList();
}

void TestHostileClients::attacksWhileRunning()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(int, concurrency);
    QFETCH(QStringList, answers);
    const HangGuard guard(QTest::currentDataTag(), 60s);

    RunningBanner b(IdleMs);
    QVERIFY(b.run.isRunning());
    Attacker *attacker = new Attacker(b.ticks);
    attacker->moveToThread(&m_thread);
    const auto cleanUp = qScopeGuard([attacker] {
        attacker->finish();
        attacker->deleteLater();
    });
    const double before = b.ticksPerSecond(MeasureMs);

    const PeakGrowth growth;
    Prober prober(b.instance);
    const qint64 framesBefore = b.frames();
    QElapsedTimer clock;
    clock.start();
    attacker->start(b.server.path(), behaviour, concurrency, std::numeric_limits<int>::max());
    const bool lasted = spinUntil([&] {
        prober.poll();
        return clock.elapsed() >= MeasureMs && b.frames() - framesBefore >= TicksDuring &&
               prober.answered > 0 && attacker->tally().ended() >= Rounds;
    });
    const qint64 elapsed = clock.elapsed();
    const qint64 frames = b.frames() - framesBefore;
    const Attacker::Tally tally = attacker->finish();
    const qint64 grown = growth.bytes();

    qInfo("hostile clients: %s: %.0f ticks/s before, %.0f during; %d clients ended (%d hung up), %d status "
          "answers, at most %.1f MB sent by one client, peak memory %+.1f MB",
          QTest::currentDataTag(), before, double(frames) * 1000 / double(elapsed), tally.ended(),
          tally.hungUp, prober.answered, megabytes(tally.mostWritten), megabytes(grown));
    QVERIFY2(lasted, qPrintable(QStringLiteral("in %1 ms: %2 frames, %3 status answers, %4 clients ended")
                                    .arg(elapsed)
                                    .arg(frames)
                                    .arg(prober.answered)
                                    .arg(tally.ended())));
    QCOMPARE(prober.errors, QStringList());
    for (auto said = tally.answers.cbegin(); said != tally.answers.cend(); ++said)
        QVERIFY2(answers.contains(said.key()),
                 qPrintable(QStringLiteral("%1 clients were told: %2").arg(said.value()).arg(said.key())));
    if (answers.isEmpty())
        QCOMPARE(tally.hungUp, tally.ended());
    QVERIFY(b.run.isRunning());
    if (grown >= 0)
        QVERIFY2(grown < GrowthBound + sanitizerSlack(), qPrintable(QString::number(grown)));
}

void TestHostileClients::hundredsOfConnectionsAtOnce()
{
    constexpr int Crowd = 300;
    constexpr int Served = Remote::Server::MaxSessions;
    const QString tooMany = QStringLiteral("too many connections");
    const HangGuard guard("hundreds of connections", 60s);

    // Long enough that no served session idles out before the crowd is in.
    RunningBanner b(BoundMs);
    Attacker *attacker = new Attacker(b.ticks);
    attacker->moveToThread(&m_thread);
    const auto cleanUp = qScopeGuard([attacker] {
        attacker->finish();
        attacker->deleteLater();
    });
    const int descriptors = openDescriptors();
    const double before = b.ticksPerSecond(MeasureMs);

    const PeakGrowth growth;
    const qint64 framesBefore = b.frames();
    QElapsedTimer clock;
    clock.start();
    attacker->start(b.server.path(), Behaviour{}, Crowd, Crowd);
    // The first MaxSessions are served and stay; every later one is told so and closed.
    QVERIFY(spinUntil([&] {
        const Attacker::Tally t = attacker->tally();
        return t.connected == Crowd && t.answers.value(tooMany) == Crowd - Served && t.open == Served;
    }));
    // A well-behaved client is served at once, in the place of the silent one that waited longest.
    QVERIFY(ok(askStatus(b.instance)));
    QVERIFY(spinUntil([&] {
        const Attacker::Tally t = attacker->tally();
        return t.answers.value(tooMany) == Crowd - Served + 1 && t.open == Served - 1;
    }));
    QVERIFY(
        spinUntil([&] { return clock.elapsed() >= MeasureMs && b.frames() - framesBefore >= TicksDuring; }));
    const double during = double(b.frames() - framesBefore) * 1000 / double(clock.elapsed());
    Attacker::Tally tally = attacker->finish();
    const qint64 grown = growth.bytes();
    QCOMPARE(tally.answers, (QMap<QString, int>{{tooMany, Crowd - Served + 1}}));
    qInfo("hostile clients: %d at once: %.0f ticks/s before, %.0f during; peak memory %+.1f MB", Crowd,
          before, during, megabytes(grown));
    if (grown >= 0)
        QVERIFY2(grown < GrowthBound + sanitizerSlack(), qPrintable(QString::number(grown)));

    // Hung up: every session is gone, and the next client is served.
    QVERIFY(spinUntil([&] { return b.server.findChildren<Remote::Session *>().isEmpty(); }));
    QVERIFY(ok(askStatus(b.instance)));

    // Again with sessions that idle out: whoever comes later is served once an idle one is gone.
    b.server.setIdleTimeout(IdleMs);
    attacker->start(b.server.path(), Behaviour{}, Crowd, Crowd);
    QVERIFY(spinUntil([&] { return attacker->tally().ended() == Crowd; }));
    tally = attacker->finish();
    const QString idle = QStringLiteral("no request");
    QCOMPARE(tally.answers.value(idle) + tally.answers.value(tooMany), Crowd);
    QVERIFY2(tally.answers.value(idle) >= Served, qPrintable(QString::number(tally.answers.value(idle))));
    qInfo("hostile clients: %d at once, idling out: %d served, %d turned away", Crowd,
          tally.answers.value(idle), tally.answers.value(tooMany));
    QVERIFY(ok(askStatus(b.instance)));
    QVERIFY(b.run.isRunning());
    // Turned-away connections leave no descriptor behind.
    QVERIFY2(spinUntil([&] { return openDescriptors() <= descriptors; }),
             qPrintable(QStringLiteral("%1 open, %2 before").arg(openDescriptors()).arg(descriptors)));
}

void TestHostileClients::aWatcherThatNeverReadsIsDropped()
{
    const HangGuard guard("a watcher that never reads", 60s);
    RunningBanner b(IdleMs);
    // The longest text, each character one that a reply escapes into six bytes: every file request
    // restarts the banner on it, and each restart's pass-started event is about 192 KiB.
    const QString longText = b.glyphs.filePath(QStringLiteral("escaped.txt"));
    QVERIFY(writeFile(longText, QByteArray(MaxTextLength, '\x01')));
    const auto restartOnLongText = [&] {
        RemoteClient feeder(b.instance);
        feeder.send(Request{.command = Command::File, .path = longText});
        return spinUntil([&] { return !feeder.lines.isEmpty(); }) && ok(feeder.lines.constFirst());
    };
    // A pass of it outlasts the test: no pass ends while the watchers are connected.
    QVERIFY(restartOnLongText());
    const double before = b.ticksPerSecond(MeasureMs);

    const PeakGrowth growth;
    const QByteArray watch = Remote::encodeRequest({.command = Command::Watch});
    const int deaf = connectTo(QFile::encodeName(b.server.path()));
    QVERIFY(deaf >= 0);
    const auto closeDeaf = qScopeGuard([deaf] { ::close(deaf); });
    QCOMPARE(::send(deaf, watch.constData(), std::size_t(watch.size()), MSG_NOSIGNAL), ssize_t(watch.size()));
    // Its session is held once its "ok" is in; peeking leaves it unread.
    QVERIFY(spinUntil([&] {
        char c;
        return ::recv(deaf, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
    }));
    // A watcher that reads, for the same events.
    RemoteClient listener(b.instance);
    listener.send(Request{.command = Command::Watch});
    QVERIFY(spinUntil([&] { return !listener.lines.isEmpty(); }));
    // Every event from here on goes to both.
    QSignalSpy started(&b.run, &RunController::started);
    QSignalSpy stopped(&b.run, &RunController::stopped);
    QSignalSpy passStarted(&b.run, &RunController::passStarted);
    QSignalSpy passEnded(&b.run, &RunController::passEnded);
    const auto events = [&] {
        return started.size() + stopped.size() + passStarted.size() + passEnded.size();
    };

    // A backlog below the bound: the banner goes on with it pending.
    int restarts = 0;
    for (; restarts < 3; ++restarts)
        QVERIFY(restartOnLongText());
    QVERIFY(!peerClosed(deaf));
    const qint64 framesBefore = b.frames();
    QElapsedTimer clock;
    clock.start();
    Prober prober(b.instance);
    QVERIFY(spinUntil([&] {
        prober.poll();
        return clock.elapsed() >= MeasureMs && b.frames() - framesBefore >= TicksDuring &&
               prober.answered > 0;
    }));
    const double during = double(b.frames() - framesBefore) * 1000 / double(clock.elapsed());
    QCOMPARE(prober.errors, QStringList());
    QVERIFY(!peerClosed(deaf));

    // Then more, until the banner drops it: a few more than a mebibyte's worth of events.
    while (!peerClosed(deaf) && restarts < 64) {
        QVERIFY(restartOnLongText());
        ++restarts;
    }
    QVERIFY2(peerClosed(deaf), "the banner kept writing to a watcher that reads nothing");
    QVERIFY(spinUntil([&] { return listener.lines.size() == 1 + events(); }));
    qint64 sent = 0;
    for (const QJsonObject &line : std::as_const(listener.lines))
        sent += Remote::encodeLine(line).size();
    qint64 arrived = 0;
    char buffer[64 * 1024];
    for (ssize_t n; (n = ::recv(deaf, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
        arrived += n;
    const qint64 grown = growth.bytes();
    qInfo("hostile clients: watcher that never reads: %.0f ticks/s before, %.0f during; dropped after %d "
          "restarts, %.2f MB of events, %.2f MB of which had reached its socket; peak memory %+.1f MB",
          before, during, restarts, megabytes(sent), megabytes(arrived), megabytes(grown));
    // Not before its unsent lines passed the bound, and not long after.
    QVERIFY2(sent - arrived > Remote::Session::MaxUnsent, qPrintable(QString::number(sent - arrived)));
    QVERIFY2(sent - arrived <
                 Remote::Session::MaxUnsent + 2 * Remote::encodeLine(listener.lines.last()).size(),
             qPrintable(QString::number(sent - arrived)));
    QVERIFY(listener.isConnected());
    QVERIFY(b.run.isRunning());
    if (grown >= 0)
        QVERIFY2(grown < GrowthBound + sanitizerSlack(), qPrintable(QString::number(grown)));
}

void TestHostileClients::aWatcherThatStopsReadingIsDroppedOnceItStalls()
{
    const HangGuard guard("a watcher that stops reading", 60s);
    RunningBanner b(IdleMs);
    // Short here, so that the test need not wait the minute a user's watch is given.
    b.server.setStallTimeout(IdleMs);
    const QString longText = b.glyphs.filePath(QStringLiteral("escaped.txt"));
    QVERIFY(writeFile(longText, QByteArray(MaxTextLength, '\x01')));
    const auto restartOnLongText = [&] {
        RemoteClient feeder(b.instance);
        feeder.send(Request{.command = Command::File, .path = longText});
        return spinUntil([&] { return !feeder.lines.isEmpty(); }) && ok(feeder.lines.constFirst());
    };
    QVERIFY(restartOnLongText());
    const QByteArray watch = Remote::encodeRequest({.command = Command::Watch});
    const int deaf = connectTo(QFile::encodeName(b.server.path()));
    QVERIFY(deaf >= 0);
    const auto closeDeaf = qScopeGuard([deaf] { ::close(deaf); });
    QCOMPARE(::send(deaf, watch.constData(), std::size_t(watch.size()), MSG_NOSIGNAL), ssize_t(watch.size()));
    RemoteClient listener(b.instance);
    listener.send(Request{.command = Command::Watch});
    QVERIFY(spinUntil([&] { return !listener.lines.isEmpty(); }));

    // Events for it until the system holds no more: far below the bound, but it takes none.
    int restarts = 0;
    int unread = 0;
    qint64 sent = 0;
    while (restarts < 8) {
        const qsizetype before = listener.lines.size();
        QVERIFY(restartOnLongText());
        ++restarts;
        QVERIFY(spinUntil([&] { return listener.lines.size() > before + 1; }));
        sent = 0;
        for (const QJsonObject &line : std::as_const(listener.lines))
            sent += Remote::encodeLine(line).size();
        QCOMPARE(::ioctl(deaf, FIONREAD, &unread), 0);
        if (sent > unread)
            break;
    }
    QVERIFY2(sent > unread, qPrintable(QStringLiteral("%1 sent, %2 arrived").arg(sent).arg(unread)));
    QVERIFY(sent - unread < Remote::Session::MaxUnsent);
    // Then nothing more comes: the client is let go once its lines have waited long enough.
    QVERIFY2(spinUntil([&] { return peerClosed(deaf); }),
             "the banner held on to a watcher that stopped reading");
    qInfo("hostile clients: watcher that stops reading: dropped with %.2f MB unsent after %d restarts",
          megabytes(sent - unread), restarts);
    QVERIFY(listener.isConnected());
    QVERIFY(b.run.isRunning());
}

QTEST_MAIN(TestHostileClients)
#include "tst_hostileclients.moc"
