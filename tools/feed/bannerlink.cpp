// SPDX-License-Identifier: MIT
#include "feed/bannerlink.h"

#include "feed/log.h"

namespace Feed {

namespace {

// All the feeder reads of the banner's replies and events.
bool ok(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("ok")).toBool();
}
QString errorOf(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("error")).toString();
}
int passOf(const QJsonObject &line)
{
    return line.value(QStringLiteral("pass")).toInt();
}
QString eventName(const QJsonObject &event)
{
    return event.value(QStringLiteral("event")).toString();
}
bool isRunning(const QJsonObject &status)
{
    return status.value(QStringLiteral("running")).toBool();
}
// A later hand-over took the place of this one, which is no refusal.
bool isReplaced(const QJsonObject &reply)
{
    return errorOf(reply) == u"replaced by a later text";
}

// How long the status that follows the watch, and the one --once asks first, may take.
constexpr int StatusMs = 5000;
// A banner that answered the watch but not its status is tried again after this.
constexpr int AgainMs = 100;

} // namespace

BannerLink::BannerLink(QString instance, QObject *parent)
    : QObject(parent)
    , m_instance(instance)
    , m_link(std::move(instance))
{
    connect(&m_link, &Remote::Link::connected, this, &BannerLink::connected);
    connect(&m_link, &Remote::Link::disconnected, this, &BannerLink::disconnected);
    connect(&m_link, &Remote::Link::event, this, &BannerLink::watched);
    connect(&m_link, &Remote::Link::replied, this, &BannerLink::replied);
    connect(&m_link, &Remote::Link::failed, this, &BannerLink::failed);
    m_again.setSingleShot(true);
    connect(&m_again, &QTimer::timeout, &m_link, &Remote::Link::open);
}

BannerLink::~BannerLink() = default;

void BannerLink::start()
{
    m_link.open();
}

void BannerLink::checkPresence()
{
    send({Remote::Command::Status, {}, 0}, Asked::Presence, StatusMs);
}

void BannerLink::setState(State state)
{
    const bool changed = state != m_state || !m_reported;
    m_state = state;
    m_reported = true;
    if (changed)
        Q_EMIT stateChanged(state);
}

void BannerLink::connected()
{
    m_refusedSaid = false;
    m_told = false;
    // Whether it runs now; later changes come as events on the watch, which is open already.
    m_asking = true;
    m_early.clear();
    send({Remote::Command::Status, {}, 0}, Asked::Status, StatusMs);
}

void BannerLink::disconnected(Remote::Link::Failure failure, const QString &reason)
{
    if (m_asking || m_state != State::Absent || failure == Remote::Link::Failure::NoReply) {
        lost();
        return;
    }
    if (failure == Remote::Link::Failure::Refused && !std::exchange(m_refusedSaid, true))
        Log::failure(reason);
    if (failure == Remote::Link::Failure::NotRunning && !std::exchange(m_absentSaid, true))
        Log::failure(QStringLiteral("no banner named \"%1\" is running; waiting for it").arg(m_instance));
    setState(State::Absent);
}

void BannerLink::lost()
{
    m_asking = false;
    m_early.clear();
    // What was asked of the banner that went is of no use to the one that comes back.
    for (const auto &[id, asked] : m_pending) {
        if (asked != Asked::Presence)
            m_link.cancel(id);
    }
    std::erase_if(m_pending, [](const auto &pending) { return pending.second != Asked::Presence; });
    setState(State::Absent);
    if (!std::exchange(m_absentSaid, true))
        Log::failure(QStringLiteral("the banner \"%1\" went away; waiting for it").arg(m_instance));
}

void BannerLink::statusCame(const QJsonObject &status)
{
    m_asking = false;
    if (std::exchange(m_absentSaid, false))
        Log::info(QStringLiteral("the banner \"%1\" is here").arg(m_instance));
    const bool running = isRunning(status);
    if (running)
        tellRunUnderWay(status);
    setState(running ? State::Running : State::Stopped);
    if (m_text)
        send({.command = Remote::Command::NextText, .text = *m_text, .literal = true}, Asked::Text);
    const std::vector<QJsonObject> early = std::exchange(m_early, {});
    for (const QJsonObject &event : early)
        watched(event);
}

void BannerLink::watched(const QJsonObject &event)
{
    if (m_asking) {
        m_early.push_back(event);
        return;
    }
    if (alreadyTold(event))
        return;
    // The event first, then what it changes: a listener hears "stopped" before the state says so.
    Q_EMIT this->event(event);
    const QString name = eventName(event);
    if (name == u"started")
        setState(State::Running);
    else if (name == u"stopped")
        setState(State::Stopped);
}

void BannerLink::tellRunUnderWay(const QJsonObject &status)
{
    // A run that began before the watch (a banner started again with --start, or one that ran
    // before the feeder came) is told as a run begun under it: its start, then its pass.
    Q_EMIT event(QJsonObject{{QStringLiteral("event"), QStringLiteral("started")}});
    m_toldPass = passOf(status);
    if (m_toldPass > 0)
        Q_EMIT event(QJsonObject{{QStringLiteral("event"), QStringLiteral("pass-started")},
                                 {QStringLiteral("pass"), m_toldPass},
                                 {QStringLiteral("prepared"), status.value(QStringLiteral("prepared"))},
                                 {QStringLiteral("frames"), status.value(QStringLiteral("frames"))}});
    m_told = true;
}

bool BannerLink::alreadyTold(const QJsonObject &event)
{
    if (!m_told)
        return false;
    // The watch began before the status was asked: what came between is in both.
    const QString name = eventName(event);
    const int pass = passOf(event);
    if (name == u"started" || (name == u"pass-started" && pass <= m_toldPass) ||
        (name == u"pass-ended" && pass < m_toldPass))
        return true;
    if (name == u"stopped" || name == u"pass-started" || name == u"pass-ended")
        m_told = false;
    return false;
}

void BannerLink::handOver(const QString &text)
{
    m_text = text;
    if (m_state != State::Absent)
        send({.command = Remote::Command::NextText, .text = text, .literal = true}, Asked::Text);
}

void BannerLink::askNotice(int beforeMs)
{
    if (m_state == State::Absent)
        return;
    for (const auto &[id, asked] : m_pending) {
        if (asked == Asked::Notice)
            return;
    }
    send({.command = Remote::Command::WaitPass, .number = 1, .before = beforeMs}, Asked::Notice);
}

void BannerLink::send(const Remote::Request &request, Asked asked, int timeoutMs)
{
    m_pending.emplace(m_link.send(request, timeoutMs), asked);
    if (request.command == Remote::Command::NextText)
        Log::info(QStringLiteral("handed over %1 characters").arg(request.text.size()));
}

void BannerLink::replied(Remote::Link::Id id, const QJsonObject &reply)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const Asked asked = it->second;
    m_pending.erase(it);
    switch (asked) {
    case Asked::Presence:
        Q_EMIT presence(ok(reply) ? Presence::Here : Presence::Refused, errorOf(reply));
        break;
    case Asked::Status:
        if (ok(reply)) {
            statusCame(reply);
        } else {
            // The watch is there but the banner says no more: it is looked for again.
            lost();
            m_link.close();
            m_again.start(AgainMs);
        }
        break;
    case Asked::Text:
        textAnswered(reply);
        break;
    case Asked::Notice:
        if (ok(reply))
            Q_EMIT notice(passOf(reply));
        break;
    }
}

void BannerLink::failed(Remote::Link::Id id, Remote::Link::Failure failure, const QString &reason)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const Asked asked = it->second;
    m_pending.erase(it);
    switch (asked) {
    case Asked::Presence:
        Q_EMIT presence(failure == Remote::Link::Failure::NotRunning ? Presence::Absent : Presence::Refused,
                        reason);
        break;
    case Asked::Status:
        lost();
        m_link.close();
        m_again.start(AgainMs);
        break;
    case Asked::Text:
    case Asked::Notice:
        // Asked again of the banner that comes back, if it went.
        break;
    }
}

void BannerLink::textAnswered(const QJsonObject &reply)
{
    if (ok(reply)) {
        const int pass = passOf(reply);
        Log::info(pass > 0 ? QStringLiteral("the banner took the text for pass %1").arg(pass)
                           : QStringLiteral("the banner, stopped, took the text"));
        Q_EMIT taken(pass);
    } else if (!isReplaced(reply)) {
        Log::failure(QStringLiteral("the banner refused the text: %1").arg(errorOf(reply)));
    }
}

} // namespace Feed
