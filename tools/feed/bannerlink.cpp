// SPDX-License-Identifier: MIT
#include "feed/bannerlink.h"

#include "feed/log.h"
#include "remote/messages.h"

namespace Feed {

namespace {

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
    send({.command = Remote::Command::Status}, Asked::Presence, StatusMs);
}

// Emits only on a change, except for the first call: m_reported makes that one emit even when the
// state is Absent, the value it started with.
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
    send({.command = Remote::Command::Status}, Asked::Status, StatusMs);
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

void BannerLink::statusCame(const Remote::Status &status)
{
    m_asking = false;
    if (std::exchange(m_absentSaid, false))
        Log::info(QStringLiteral("the banner \"%1\" is here").arg(m_instance));
    const bool running = status.running;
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
    const auto parsed = Remote::parseEvent(event);
    const Remote::Event::Kind kind = std::holds_alternative<Remote::Event>(parsed)
                                         ? std::get<Remote::Event>(parsed).kind
                                         : Remote::Event::Kind::Other;
    if (kind == Remote::Event::Kind::Started)
        setState(State::Running);
    else if (kind == Remote::Event::Kind::Stopped)
        setState(State::Stopped);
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
    send({.command = Remote::Command::WaitPass, .passes = 1, .before = beforeMs}, Asked::Notice);
}

void BannerLink::send(const Remote::Request &request, Asked asked, int timeoutMs)
{
    m_pending.emplace(m_link.send(request, timeoutMs), asked);
    if (request.command == Remote::Command::NextText)
        Log::info(QStringLiteral("handed over %1 characters").arg(request.text.size()));
}

std::optional<BannerLink::Asked> BannerLink::takePending(Remote::Link::Id id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return std::nullopt;
    const Asked asked = it->second;
    m_pending.erase(it);
    return asked;
}

void BannerLink::lookAgain()
{
    lost();
    m_link.close();
    m_again.start(AgainMs);
}

void BannerLink::replied(Remote::Link::Id id, const QJsonObject &reply)
{
    const std::optional<Asked> asked = takePending(id);
    if (!asked)
        return;
    switch (*asked) {
    case Asked::Presence: {
        // A banner of another protocol is as good as none that answers.
        const auto status = Remote::parseStatus(reply);
        const Remote::Failure *failure = std::get_if<Remote::Failure>(&status);
        Q_EMIT presence(failure ? Presence::Refused : Presence::Here, failure ? failure->message : QString());
        break;
    }
    case Asked::Status:
        if (const auto status = Remote::parseStatus(reply);
            const auto *here = std::get_if<Remote::Status>(&status)) {
            statusCame(*here);
        } else {
            // The watch is there but the banner says no more: it is looked for again.
            lookAgain();
        }
        break;
    case Asked::Text:
        textAnswered(reply);
        break;
    case Asked::Notice:
        if (const auto reached = Remote::parseReached(reply);
            const auto *pass = std::get_if<Remote::Reached>(&reached))
            Q_EMIT notice(pass->pass);
        break;
    }
}

void BannerLink::failed(Remote::Link::Id id, Remote::Link::Failure failure, const QString &reason)
{
    const std::optional<Asked> asked = takePending(id);
    if (!asked)
        return;
    switch (*asked) {
    case Asked::Presence:
        Q_EMIT presence(failure == Remote::Link::Failure::NotRunning ? Presence::Absent : Presence::Refused,
                        reason);
        break;
    case Asked::Status:
        lookAgain();
        break;
    case Asked::Text:
    case Asked::Notice:
        // Asked again of the banner that comes back, if it went.
        break;
    }
}

void BannerLink::textAnswered(const QJsonObject &reply)
{
    const auto reached = Remote::parseReached(reply);
    if (const auto *taken = std::get_if<Remote::Reached>(&reached)) {
        const int pass = taken->pass;
        Log::info(pass > 0 ? QStringLiteral("the banner took the text for pass %1").arg(pass)
                           : QStringLiteral("the banner, stopped, took the text"));
        Q_EMIT this->taken(pass);
        return;
    }
    // A later hand-over took the place of this one, which is no refusal.
    if (const auto &failure = std::get<Remote::Failure>(reached);
        failure.kind != Remote::Failure::Kind::Replaced)
        Log::failure(QStringLiteral("the banner refused the text: %1").arg(failure.message));
}

} // namespace Feed
