// SPDX-License-Identifier: MIT
#include "feed/bannerlink.h"

#include "feed/log.h"

#include <QRandomGenerator>

namespace Feed {

BannerLink::BannerLink(QString instance, QObject *parent)
    : QObject(parent)
    , m_instance(std::move(instance))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &BannerLink::tryConnect);
}

BannerLink::~BannerLink() = default;

void BannerLink::start()
{
    tryConnect();
}

void BannerLink::setState(State state)
{
    const bool changed = state != m_state || !m_reported;
    m_state = state;
    m_reported = true;
    if (changed)
        Q_EMIT stateChanged(state);
}

void BannerLink::tryConnect()
{
    auto connection = std::make_unique<Remote::Connection>();
    const Remote::Connection::Open open = connection->open(m_instance, 1000);
    if (open != Remote::Connection::Open::Connected) {
        if (open == Remote::Connection::Open::Refused && !std::exchange(m_refusedSaid, true))
            Log::failure(connection->errorString());
        if (open == Remote::Connection::Open::NotRunning && !std::exchange(m_absentSaid, true))
            Log::failure(QStringLiteral("no banner named \"%1\" is running; waiting for it").arg(m_instance));
        setState(State::Absent);
        // Sooner at first, for a banner that is only restarting; then every few seconds.
        const int wait = std::min(MaxRetryMs, 100 << std::min(m_retries++, 6));
        m_retry.start(wait + QRandomGenerator::global()->bounded(wait / 4 + 1));
        return;
    }
    if (!connection->send({.command = Remote::Command::Watch})) {
        m_retry.start(MaxRetryMs);
        return;
    }
    m_retries = 0;
    m_refusedSaid = false;
    m_watching = false;
    m_told = false;
    m_watch = std::move(connection);
    QLocalSocket &socket = m_watch->socket();
    connect(&socket, &QLocalSocket::readyRead, this, &BannerLink::readWatch);
    connect(&socket, &QLocalSocket::disconnected, this, &BannerLink::lost, Qt::QueuedConnection);
    // Whether it runs now; later changes come as events on the watch, which is open already.
    const std::optional<QJsonObject> reply =
        Remote::call(m_instance, {.command = Remote::Command::Status}, 5000);
    const auto parsed = reply ? Remote::parseStatus(*reply) : std::variant<Remote::Status, Remote::Failure>();
    const Remote::Status *status = std::get_if<Remote::Status>(&parsed);
    if (!reply || !status) {
        lost();
        return;
    }
    if (std::exchange(m_absentSaid, false))
        Log::info(QStringLiteral("the banner \"%1\" is here").arg(m_instance));
    const bool running = status->running;
    if (running)
        tellRunUnderWay(*status);
    setState(running ? State::Running : State::Stopped);
    if (m_text)
        send({.command = Remote::Command::NextText, .text = *m_text, .literal = true}, false);
    readWatch();
}

void BannerLink::readWatch()
{
    if (!m_watch)
        return;
    while (const std::optional<QJsonObject> line = m_watch->takeLine()) {
        if (!std::exchange(m_watching, true))
            continue;
        if (alreadyTold(*line))
            continue;
        // The event first, then what it changes: a listener hears "stopped" before the state says so.
        Q_EMIT event(*line);
        const auto parsed = Remote::parseEvent(*line);
        const Remote::Event::Kind kind = std::holds_alternative<Remote::Event>(parsed)
                                             ? std::get<Remote::Event>(parsed).kind
                                             : Remote::Event::Kind::Other;
        if (kind == Remote::Event::Kind::Started)
            setState(State::Running);
        else if (kind == Remote::Event::Kind::Stopped)
            setState(State::Stopped);
    }
}

void BannerLink::tellRunUnderWay(const Remote::Status &status)
{
    // A run that began before the watch (a banner started again with --start, or one that ran
    // before the feeder came) is told as a run begun under it: its start, then its pass.
    Q_EMIT event(Remote::encodeEvent({.kind = Remote::Event::Kind::Started}));
    m_toldPass = status.pass;
    if (m_toldPass > 0)
        Q_EMIT event(Remote::encodeEvent({.kind = Remote::Event::Kind::PassStarted,
                                          .pass = m_toldPass,
                                          .prepared = status.prepared,
                                          .frames = status.frames}));
    m_told = true;
}

bool BannerLink::alreadyTold(const QJsonObject &event)
{
    if (!m_told)
        return false;
    // The watch began before the status was asked: what came between is in both.
    using Kind = Remote::Event::Kind;
    const auto parsed = Remote::parseEvent(event);
    if (!std::holds_alternative<Remote::Event>(parsed))
        return false;
    const Kind kind = std::get<Remote::Event>(parsed).kind;
    const int pass = std::get<Remote::Event>(parsed).pass;
    if (kind == Kind::Started || (kind == Kind::PassStarted && pass <= m_toldPass) ||
        (kind == Kind::PassEnded && pass < m_toldPass))
        return true;
    if (kind == Kind::Stopped || kind == Kind::PassStarted || kind == Kind::PassEnded)
        m_told = false;
    return false;
}

void BannerLink::lost()
{
    if (!m_watch)
        return;
    m_watch->socket().disconnect(this);
    m_watch->socket().abort();
    m_watch.reset();
    m_pending.clear();
    setState(State::Absent);
    if (!std::exchange(m_absentSaid, true))
        Log::failure(QStringLiteral("the banner \"%1\" went away; waiting for it").arg(m_instance));
    m_retry.start(100);
}

void BannerLink::handOver(const QString &text)
{
    m_text = text;
    if (m_watch)
        send({.command = Remote::Command::NextText, .text = text, .literal = true}, false);
}

void BannerLink::askNotice(int beforeMs)
{
    if (!m_watch)
        return;
    for (const Pending &pending : m_pending) {
        if (pending.notice)
            return;
    }
    send({.command = Remote::Command::WaitPass, .passes = 1, .before = beforeMs}, true);
}

void BannerLink::send(Remote::Request request, bool notice)
{
    auto connection = std::make_unique<Remote::Connection>();
    if (connection->open(m_instance, 1000) != Remote::Connection::Open::Connected ||
        !connection->send(request))
        return;
    m_pending.push_back({std::move(connection), notice});
    Pending *pending = &m_pending.back();
    QLocalSocket &socket = pending->connection->socket();
    connect(&socket, &QLocalSocket::readyRead, this, [this, pending] {
        if (const std::optional<QJsonObject> reply = pending->connection->takeLine())
            answered(pending, *reply);
    });
    connect(
        &socket, &QLocalSocket::disconnected, this, [this, pending] { drop(pending); }, Qt::QueuedConnection);
    if (request.command == Remote::Command::NextText)
        Log::info(QStringLiteral("handed over %1 characters").arg(request.text.size()));
}

void BannerLink::answered(Pending *pending, const QJsonObject &reply)
{
    const bool wasNotice = pending->notice;
    drop(pending);
    const auto parsed = Remote::parseReached(reply);
    if (wasNotice) {
        if (const Remote::Reached *reached = std::get_if<Remote::Reached>(&parsed))
            Q_EMIT notice(reached->pass);
        return;
    }
    if (const Remote::Reached *reached = std::get_if<Remote::Reached>(&parsed)) {
        Log::info(reached->pass > 0
                      ? QStringLiteral("the banner took the text for pass %1").arg(reached->pass)
                      : QStringLiteral("the banner, stopped, took the text"));
        Q_EMIT taken(reached->pass);
    } else if (const Remote::Failure &failure = std::get<Remote::Failure>(parsed);
               failure.kind != Remote::Failure::Kind::Replaced) {
        Log::failure(QStringLiteral("the banner refused the text: %1").arg(failure.message));
    }
}

void BannerLink::drop(Pending *pending)
{
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (&*it == pending) {
            it->connection->socket().disconnect(this);
            it->connection->socket().abort();
            // Deleted once the signal that brought us here has returned, or with the link.
            m_dropped.push_back(std::move(it->connection));
            m_pending.erase(it);
            QMetaObject::invokeMethod(
                this, [this] { m_dropped.clear(); }, Qt::QueuedConnection);
            return;
        }
    }
}

} // namespace Feed
