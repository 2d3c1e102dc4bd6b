// SPDX-License-Identifier: MIT
#include "feed/feeder.h"

#include "feed/commandsource.h"
#include "feed/eventpublisher.h"
#include "feed/feedtext.h"
#include "feed/filesource.h"
#include "feed/httpsource.h"
#include "feed/log.h"
#include "feed/mqttsource.h"
#include "feed/plainfile.h"
#include "text/characters.h"
#include "text/preparetext.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <algorithm>
#include <cstdio>

namespace Feed {

namespace {

// Joins what the sources give into one text and decides when it goes to the banner. start() picks
// one of three ways: --print writes the text out, --once hands it over and exits, and otherwise
// each change is handed over as it comes. From then on signals drive it: sourceChanged() and
// attemptEnded() come from the sources, bannerState() and noticed() from the link.
// m_commandsRunning marks a round of commands; while it is set, changes wait, and the
// attemptEnded() that finds no source running closes the round. The one-shot ways meet in
// finishOneShot(), reached from an ended attempt or the deadline.
constexpr int MinLeadMs = 250;
// A bundle of every authority there is holds a few hundred kilobytes.
constexpr qint64 MaxCaFileBytes = 16 * 1024 * 1024;

// The separator as given, less what would draw nothing or reorder the row, line breaks included.
QString cleanSeparator(const QString &separator)
{
    // Walks UTF-16 units but judges whole code points: D83D DCF0 is read as U+1F4F0 and kept as
    // two units, and the extra step at the end skips its second half. A surrogate without its
    // partner is dropped, as is everything below U+0020, so a tab vanishes rather than becoming a
    // space.
    QString out;
    for (qsizetype i = 0; i < separator.size(); ++i) {
        const bool pair =
            separator[i].isHighSurrogate() && i + 1 < separator.size() && separator[i + 1].isLowSurrogate();
        const char32_t c =
            pair ? QChar::surrogateToUcs4(separator[i], separator[i + 1]) : separator[i].unicode();
        if (c >= 0x20 && !drawsNothing(c) && (pair || !separator[i].isSurrogate()))
            out.append(separator.sliced(i, pair ? 2 : 1));
        i += pair ? 1 : 0;
    }
    return out;
}

} // namespace

// options is moved into m_options first, so m_link has to take the name from the member. That
// holds only while m_options is declared before m_link in the class.
Feeder::Feeder(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_link(m_options.instance)
{
    m_options.separator = cleanSeparator(m_options.separator);
    if (!m_options.caFile.isEmpty()) {
        // Starts from a copy of the default, so the file's authorities add to those already there,
        // and becomes the default before any source is made.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        const PlainFile file = readPlainFile(m_options.caFile, MaxCaFileBytes);
        if (file.status != PlainFile::Status::Read)
            Log::failure(QStringLiteral("--ca-file: cannot read %1: %2")
                             .arg(m_options.caFile, file.status == PlainFile::Status::Failed
                                                        ? file.error
                                                        : QStringLiteral("not a plain file")));
        tls.addCaCertificates(QSslCertificate::fromData(file.bytes, QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    for (const SourceConfig &config : std::as_const(m_options.sources)) {
        std::unique_ptr<Source> source;
        switch (config.kind) {
        case SourceConfig::Kind::Http:
            source = std::make_unique<HttpSource>(config, m_options, m_network);
            break;
        case SourceConfig::Kind::File:
            source = std::make_unique<FileSource>(config, m_options);
            break;
        case SourceConfig::Kind::Command:
            source = std::make_unique<CommandSource>(config, m_options);
            break;
        case SourceConfig::Kind::Mqtt:
            source = std::make_unique<MqttSource>(config, m_options);
            break;
        }
        connect(source.get(), &Source::changed, this, &Feeder::sourceChanged);
        connect(source.get(), &Source::attemptEnded, this, &Feeder::attemptEnded);
        m_sources.push_back(std::move(source));
    }
    m_deadline.setSingleShot(true);
    connect(&m_link, &BannerLink::stateChanged, this, &Feeder::bannerState);
    connect(&m_link, &BannerLink::notice, this, &Feeder::noticed);
}

// Defined here, where EventPublisher is complete; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
Feeder::~Feeder() = default;

// A source with no lines adds nothing, not even a separator, and the mark goes before a stale
// source's first line only. With separator " | " and mark "! ", lines A and B and a stale C give
// "A | B | ! C". The cut comes after the joining, so the last sources lose text first.
QString Feeder::compose() const
{
    QStringList parts;
    for (const std::unique_ptr<Source> &source : m_sources) {
        if (source->lines().isEmpty())
            continue;
        const QString part = source->lines().join(m_options.separator);
        parts.append(source->isStale() ? m_options.staleMark + part : part);
    }
    const QString text = parts.join(m_options.separator);
    return LeftCodePoints(text, MaxTextLength).toString();
}

// A lead set in the options wins. Otherwise the longest last run counts, not the sum, because
// runCommands() starts the commands in one go: 2000 ms gives 2000 * 3 / 2 + 200 = 3200 ms. Under a
// 30 s timeout, 22000 ms would give 33200 and is held to 30000.
int Feeder::leadMs() const
{
    if (m_options.leadMs > 0)
        return m_options.leadMs;
    qint64 slowest = 0;
    for (const std::unique_ptr<Source> &source : m_sources) {
        if (const auto *command = dynamic_cast<const CommandSource *>(source.get()))
            slowest = std::max(slowest, command->lastRunMs());
    }
    return int(std::clamp<qint64>(slowest * 3 / 2 + 200, MinLeadMs, m_options.timeoutMs));
}

bool Feeder::everyAttempted() const
{
    return std::all_of(m_sources.cbegin(), m_sources.cend(),
                       [](const std::unique_ptr<Source> &s) { return s->hasAttempted(); });
}

bool Feeder::hasCommands() const
{
    return std::any_of(m_sources.cbegin(), m_sources.cend(),
                       [](const std::unique_ptr<Source> &s) { return s->runsPerPass(); });
}

// Has to be called with the event loop running: QCoreApplication::exit() has no effect before
// that, and several paths here end the program through it.
void Feeder::start()
{
    if (m_options.print) {
        connect(&m_deadline, &QTimer::timeout, this, &Feeder::deadlinePassed);
        m_deadline.start(m_options.timeoutMs);
        startSources();
        runCommands();
        return;
    }
    if (m_options.once) {
        // The banner is asked before any source starts, so with none running the program ends
        // without a single fetch.
        const std::optional<QJsonObject> reply =
            Remote::call(m_options.instance, {.command = Remote::Command::Status}, 5000);
        if (!reply) {
            Log::failure(QStringLiteral("no banner named \"%1\" is running").arg(m_options.instance));
            QCoreApplication::exit(NoBanner);
            return;
        }
        if (const auto status = Remote::parseStatus(*reply);
            std::holds_alternative<Remote::Failure>(status)) {
            Log::failure(std::get<Remote::Failure>(status).message);
            QCoreApplication::exit(Failed);
            return;
        }
        connect(&m_deadline, &QTimer::timeout, this, &Feeder::deadlinePassed);
        m_deadline.start(m_options.timeoutMs);
        startSources();
        runCommands();
        return;
    }
    if (!m_options.publishEvents.isEmpty()) {
        QString error;
        const MqttAddress address = parseMqttAddress(m_options.publishEvents, &error);
        const std::optional<MqttCredentials> credentials =
            mqttCredentials(address, m_options.mqttPasswordFile, &error);
        if (credentials) {
            m_publisher =
                std::make_unique<EventPublisher>(address, *credentials, m_options.caFile, m_options.instance);
            // A publisher that does not start is dropped; bannerState() tests for the empty
            // pointer, and feeding goes on without events.
            if (!m_publisher->start(&error))
                m_publisher.reset();
        }
        if (!m_publisher)
            Log::failure(QStringLiteral("--publish-events: %1").arg(error));
        else
            connect(&m_link, &BannerLink::event, m_publisher.get(), &EventPublisher::bannerEvent);
    }
    startSources();
    // What the cache holds goes over at once; the sources' news follow as it comes.
    handOverIfChanged();
    m_link.start();
}

void Feeder::startSources()
{
    for (const std::unique_ptr<Source> &source : m_sources)
        source->start();
}

void Feeder::runCommands()
{
    if (!hasCommands() || m_commandsRunning)
        return;
    m_commandsRunning = true;
    for (const std::unique_ptr<Source> &source : m_sources) {
        if (source->runsPerPass())
            source->run();
    }
}

void Feeder::sourceChanged()
{
    // While commands run, their turn's hand-over carries every change at once.
    if (!m_commandsRunning && !m_options.print && !m_options.once)
        handOverIfChanged();
}

// Any source can end up here, a web fetch in the middle of a round included, so the round closes
// only when no source reports itself running. The flag is cleared before the one-shot test below,
// which needs it down. Asking for the next notice here lets leadMs() use the run times of the
// round just ended.
void Feeder::attemptEnded()
{
    if (m_commandsRunning) {
        const bool anyRunning = std::any_of(m_sources.cbegin(), m_sources.cend(),
                                            [](const std::unique_ptr<Source> &s) { return s->isRunning(); });
        if (anyRunning)
            return;
        m_commandsRunning = false;
        if (!m_options.print && !m_options.once) {
            handOverIfChanged();
            if (m_link.state() == BannerLink::State::Running)
                m_link.askNotice(leadMs());
        }
    }
    if ((m_options.print || m_options.once) && !m_commandsRunning && (everyAttempted() || m_pastDeadline))
        finishOneShot();
}

// The timer fires once. If commands are still running, m_pastDeadline keeps the fact, and the
// attemptEnded() that closes their round finishes instead.
void Feeder::deadlinePassed()
{
    m_pastDeadline = true;
    if (!m_commandsRunning)
        finishOneShot();
}

void Feeder::finishOneShot()
{
    // A fetch or a run has a time limit of its own and says how it ended; only what waits for a
    // message is given up on at the deadline.
    const bool waiting =
        std::any_of(m_sources.cbegin(), m_sources.cend(), [](const std::unique_ptr<Source> &s) {
            // An unanswered source of another kind holds up the end, and its attemptEnded() comes
            // back here because m_pastDeadline is set. With a fetch done at 2 s, a silent topic
            // and a 30 s timeout, the run finishes at 30 s.
            return !s->hasAttempted() && s->config().kind != SourceConfig::Kind::Mqtt;
        });
    if (waiting)
        return;
    if (m_options.print)
        finishPrint();
    else
        finishOnce();
}

void Feeder::bannerState(BannerLink::State state)
{
    if (m_publisher)
        m_publisher->bannerState(state);
    if (!hasCommands())
        return;
    if (state == BannerLink::State::Running)
        m_link.askNotice(leadMs());
    else if (state == BannerLink::State::Stopped)
        runCommands(); // fresh for the Start to come
}

void Feeder::noticed(int pass)
{
    // A question asked with a shorter lead may be answered twice in one pass; once is enough.
    if (pass == m_noticedPass) {
        m_link.askNotice(leadMs());
        return;
    }
    m_noticedPass = pass;
    // If a round is still under way this does nothing, and the end of that round asks for the next
    // notice while the banner runs.
    runCommands();
}

void Feeder::handOverIfChanged()
{
    const bool anything = std::any_of(m_sources.cbegin(), m_sources.cend(),
                                      [](const std::unique_ptr<Source> &s) { return !s->lines().isEmpty(); });
    // Nothing yet from any source is no text to show; an empty one after every try is.
    if (!anything && !everyAttempted())
        return;
    const QString text = compose();
    // m_handed is unset until the first hand-over, which is not the same as an empty text, so an
    // empty text still goes over once.
    if (m_handed && *m_handed == text)
        return;
    m_handed = text;
    m_link.handOver(text);
}

bool Feeder::anyFresh() const
{
    return std::any_of(m_sources.cbegin(), m_sources.cend(), [](const std::unique_ptr<Source> &s) {
        return !s->lines().isEmpty() && !s->isStale();
    });
}

void Feeder::finishPrint()
{
    // The deadline and a late attempt can both lead here; exchange() lets only the first one
    // print.
    if (std::exchange(m_finishing, true))
        return;
    const QString text = compose();
    const bool anything = std::any_of(m_sources.cbegin(), m_sources.cend(),
                                      [](const std::unique_ptr<Source> &s) { return !s->lines().isEmpty(); });
    // What the cache held is printed, after the stale mark, but is no success.
    const bool fresh = anyFresh();
    if (anything && !fresh)
        Log::failure(
            QStringLiteral("no source gave a text in this run; what is printed is from an earlier one"));
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
    QCoreApplication::exit(fresh ? Done : Failed);
}

void Feeder::finishOnce()
{
    if (std::exchange(m_finishing, true))
        return;
    const bool anything = std::any_of(m_sources.cbegin(), m_sources.cend(),
                                      [](const std::unique_ptr<Source> &s) { return !s->lines().isEmpty(); });
    if (!anything) {
        Log::failure(QStringLiteral("no source gave a text"));
        QCoreApplication::exit(Failed);
        return;
    }
    // The banner gets what the cache held, after the stale mark, rather than nothing; but that is
    // no success.
    const int code = anyFresh() ? Done : Failed;
    if (code != Done)
        Log::failure(
            QStringLiteral("no source gave a text in this run; what is handed over is from an earlier one"));
    // Done once the banner has it: at its next pass, or at once while stopped. A banner that is
    // paused keeps it for later, and the feeder does not wait that long.
    m_deadline.disconnect(this);
    // The deadline timer now limits the wait for the banner, with a full timeout of its own. It
    // ends with the same code as a text that was taken, so a paused banner is no failure.
    connect(&m_deadline, &QTimer::timeout, this, [code] { QCoreApplication::exit(code); });
    m_deadline.start(m_options.timeoutMs);
    connect(&m_link, &BannerLink::taken, this, [code] { QCoreApplication::exit(code); });
    connect(&m_link, &BannerLink::stateChanged, this, [](BannerLink::State state) {
        if (state == BannerLink::State::Absent) {
            Log::failure(QStringLiteral("the banner went away"));
            QCoreApplication::exit(NoBanner);
        }
    });
    // The connections above come first, so a text taken at once still ends the program.
    m_link.handOver(compose());
    m_link.start();
}

} // namespace Feed
