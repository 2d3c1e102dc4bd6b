// SPDX-License-Identifier: MIT
#include "remote/messages.h"

#include "remote/protocol.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace Remote {

namespace {

using namespace Qt::StringLiterals;

// Turns replies, statuses and events into JSON objects and back. The encode functions build an
// object from a struct; the parse functions return either the struct or a Failure. Replies pass
// through failureOf first, so a refusal from the banner comes back as that Failure before any
// member is looked at. The members are then mostly read through a Reader, which notes the first
// bad one and lets reading go on, so its failure must be checked before the result is used. The
// name tables serve both directions, which keeps writer and reader in step.
constexpr std::array<std::pair<Failure::Kind, const char16_t *>, 11> FailureKinds = {{
    {Failure::Kind::Request, u"request"},
    {Failure::Kind::NotRunning, u"not-running"},
    {Failure::Kind::Stopped, u"stopped"},
    {Failure::Kind::Replaced, u"replaced"},
    {Failure::Kind::Missing, u"missing"},
    {Failure::Kind::StartFailed, u"start-failed"},
    {Failure::Kind::NoWindow, u"no-window"},
    {Failure::Kind::Window, u"window"},
    {Failure::Kind::Busy, u"busy"},
    {Failure::Kind::Unreachable, u"unreachable"},
    {Failure::Kind::Malformed, u"malformed"},
}};

// Kind::Other is left out on purpose: an event of that kind carries its own name. The array size
// must match the entries, since a size too large would add entries with a null name.
constexpr std::array<std::pair<Event::Kind, const char16_t *>, 6> EventKinds = {{
    {Event::Kind::Started, u"started"},
    {Event::Kind::Stopped, u"stopped"},
    {Event::Kind::Paused, u"paused"},
    {Event::Kind::Resumed, u"resumed"},
    {Event::Kind::PassStarted, u"pass-started"},
    {Event::Kind::PassEnded, u"pass-ended"},
}};

Failure malformed(const QString &what)
{
    return {Failure::Kind::Malformed, u"the banner's reply is not one this program reads: "_s + what};
}

// Writes an absent value as an explicit null, which Reader::nullableString tells apart from a
// member that is missing.
QJsonValue nullable(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Reads the members of one line, keeping the first that is missing or of the wrong kind.
class Reader
{
public:
    // Only a reference to object is kept, so it must outlive the Reader: pass a named object, not
    // a temporary. what opens the failure's text, as in: a status without a good "pid".
    explicit Reader(const QJsonObject &object, QString what)
        : m_object(object)
        , m_what(std::move(what))
    {}

    QString string(const char16_t *key) { return take(key, &QJsonValue::isString).toString(); }
    bool boolean(const char16_t *key) { return take(key, &QJsonValue::isBool).toBool(); }
    qint64 number(const char16_t *key)
    {
        const QJsonValue value = take(key, &QJsonValue::isDouble);
        const double d = value.toDouble();
        // JSON numbers are doubles. Up to 9e15, which is below 2^53, each whole number is held
        // exactly; 12.5, an infinity or 1e16 is recorded as wrong.
        if (value.isDouble() && (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 9e15))
            wrong(key);
        // Once a failure is recorded, by this member or an earlier one, the result is 0; this also
        // keeps an out-of-range double from being converted to qint64.
        return value.isDouble() && !m_failure ? qint64(d) : 0;
    }
    int whole(const char16_t *key)
    {
        const qint64 n = number(key);
        // A number such as 3000000000 passes number() but does not fit an int. It is recorded as
        // wrong, and the value returned then has no meaning.
        if (n < INT_MIN || n > INT_MAX)
            wrong(key);
        return int(n);
    }
    std::optional<QString> nullableString(const char16_t *key)
    {
        // Only an explicit null gives nullopt. A missing key is undefined, not null, so it goes on
        // to string() and is recorded as wrong.
        if (m_object.value(key).isNull())
            return std::nullopt;
        return string(key);
    }
    std::optional<int> nullableWhole(const char16_t *key)
    {
        if (m_object.value(key).isNull())
            return std::nullopt;
        return whole(key);
    }
    // One of words, as its index.
    int word(const char16_t *key, std::initializer_list<const char16_t *> words)
    {
        // With the words "text" and "file", the value "file" gives 1. An unknown word gives 0, the
        // same as the first word, so only failure() tells the two apart.
        const QString value = string(key);
        int index = 0;
        for (const char16_t *w : words) {
            if (value == QStringView(w))
                return index;
            ++index;
        }
        wrong(key);
        return 0;
    }
    QJsonObject object(const char16_t *key) { return take(key, &QJsonValue::isObject).toObject(); }
    bool has(const char16_t *key) const { return m_object.contains(key); }
    const std::optional<Failure> &failure() const { return m_failure; }

private:
    // The one place where a member's kind is checked. A missing key gives an undefined value,
    // which fails the test like a wrong kind does. The empty value returned then converts to an
    // empty string, false or 0, so callers can go on reading and check failure() once at the end.
    QJsonValue take(const char16_t *key, bool (QJsonValue::*is)() const)
    {
        const QJsonValue value = m_object.value(key);
        if (!(value.*is)()) {
            wrong(key);
            return {};
        }
        return value;
    }
    void wrong(const char16_t *key)
    {
        // Later problems are dropped: they may only follow from the first, which is the one worth
        // reporting.
        if (!m_failure) {
            m_failure =
                malformed(QStringLiteral("%1 without a good \"%2\"").arg(m_what, QString::fromUtf16(key)));
        }
    }

    const QJsonObject &m_object;
    QString m_what;
    std::optional<Failure> m_failure;
};

} // namespace

QJsonObject encodeFailure(const Failure &failure)
{
    QJsonObject reply{{u"ok"_s, false}, {u"error"_s, failure.message}};
    // A kind that is not in the table, such as Other, writes no "kind" member; failureOf turns
    // that back into Other.
    for (const auto &[kind, name] : FailureKinds) {
        if (kind == failure.kind)
            reply.insert(u"kind"_s, QString::fromUtf16(name));
    }
    return reply;
}

// The result runs opposite to the usual sense: nullopt means the reply reports success, and a
// value is either the banner's own failure or a Malformed one for a reply that cannot be judged.
std::optional<Failure> failureOf(const QJsonObject &reply)
{
    const QJsonValue ok = reply.value(u"ok"_s);
    if (!ok.isBool())
        return malformed(u"a line that says neither ok nor why not"_s);
    if (ok.toBool())
        return std::nullopt;
    const QJsonValue error = reply.value(u"error"_s);
    if (!error.isString())
        return malformed(u"a failure that does not say why"_s);
    // Starts as Other, which stays when "kind" is missing or unknown, so a failure kind added
    // later still arrives with its message.
    Failure failure{Failure::Kind::Other, error.toString()};
    const QString kind = reply.value(u"kind"_s).toString();
    for (const auto &[k, name] : FailureKinds) {
        if (kind == QStringView(name))
            failure.kind = k;
    }
    return failure;
}

QJsonObject encodeDone()
{
    return {{u"ok"_s, true}};
}

QJsonObject encodeReached(const Reached &reached)
{
    QJsonObject reply{{u"ok"_s, true}, {u"pass"_s, reached.pass}};
    // Left out when there is no value, not written as null: parseReached takes a member that is
    // present to be a number.
    if (reached.remainingMs)
        reply.insert(u"remainingMs"_s, *reached.remainingMs);
    return reply;
}

std::variant<Reached, Failure> parseReached(const QJsonObject &reply)
{
    if (std::optional<Failure> failure = failureOf(reply))
        return *failure;
    Reader read(reply, u"a pass reached"_s);
    Reached reached;
    reached.pass = read.whole(u"pass");
    if (read.has(u"remainingMs"))
        reached.remainingMs = read.number(u"remainingMs");
    if (read.failure())
        return *read.failure();
    return reached;
}

namespace {

// Indexed by the value of LedOutput::State when writing and cast back from the index when reading,
// so the order here must follow that enum, and a new state needs its name at the same place.
constexpr const char16_t *LedStateNames[] = {u"resolving", u"sending", u"failing"};

QJsonArray encodeLeds(const QList<LedOutput> &leds)
{
    QJsonArray outputs;
    for (const LedOutput &led : leds)
        outputs.append(encodeLedOutput(led));
    return outputs;
}

// A banner from before LED signs writes none; what is there must be well formed.
std::optional<QList<LedOutput>> parseLeds(const QJsonValue &value)
{
    QList<LedOutput> leds;
    // Only a missing member gives an empty list; null is no array and is refused below.
    if (value.isUndefined())
        return leds;
    if (!value.isArray())
        return std::nullopt;
    for (const QJsonValue &entry : value.toArray()) {
        // An entry that is no object becomes an empty one, whose missing url then gets the whole
        // list refused.
        const QJsonObject object = entry.toObject();
        const QJsonValue url = object.value(u"url"_s);
        const QJsonValue problem = object.value(u"problem"_s);
        const auto state = std::find(std::begin(LedStateNames), std::end(LedStateNames),
                                     object.value(u"state"_s).toString());
        // One bad entry refuses the list rather than being skipped. "problem" must be present, as
        // a string or null; null becomes the empty string that encodeLedOutput started from.
        if (!url.isString() || state == std::end(LedStateNames) || !(problem.isString() || problem.isNull()))
            return std::nullopt;
        leds.append(
            {url.toString(), LedOutput::State(state - std::begin(LedStateNames)), problem.toString()});
    }
    return leds;
}

} // namespace

QJsonObject encodeLedOutput(const LedOutput &led)
{
    return {
        {u"url"_s, led.url},
        {u"state"_s, QString::fromUtf16(LedStateNames[int(led.state)])},
        {u"problem"_s, led.problem.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(led.problem)},
    };
}

QJsonObject encodeStatus(const Status &status)
{
    QJsonValue window = QJsonValue::Null;
    // Without a window the member is written as null, not left out, since parseStatus refuses a
    // status that lacks it. Inside, x and y may each be null on their own, and an empty docked
    // becomes null.
    if (const std::optional<WindowPlace> &place = status.window) {
        const auto coordinate = [](std::optional<int> value) {
            return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
        };
        window = QJsonObject{
            {u"x"_s, coordinate(place->x)},
            {u"y"_s, coordinate(place->y)},
            {u"width"_s, place->width},
            {u"height"_s, place->height},
            {u"screen"_s, place->screen},
            {u"onTop"_s, place->onTop},
            {u"docked"_s, place->docked.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(place->docked)},
        };
    }
    QJsonValue web = QJsonValue::Null;
    if (status.web)
        web = QJsonObject{{u"url"_s, status.web->url},
                          {u"clients"_s, status.web->clients},
                          {u"allowPaths"_s, status.web->allowPaths}};
    // The names and kinds here must match what parseStatus reads: a member it requires that is
    // missing or renamed makes the whole status Malformed.
    return {
        {u"ok"_s, true},
        {u"protocol"_s, status.protocol},
        {u"instance"_s, status.instance},
        {u"pid"_s, status.pid},
        {u"running"_s, status.running},
        {u"paused"_s, status.paused},
        {u"mode"_s, status.mode},
        {u"position"_s, status.position},
        {u"source"_s, status.source == Status::Source::File ? u"file"_s : u"text"_s},
        {u"speed"_s, status.speed},
        {u"cells"_s, status.cells},
        {u"zoom"_s, status.zoom},
        {u"motion"_s, status.motion == SmoothMotion ? u"smooth"_s : u"step"_s},
        {u"pixelsPerSecond"_s, status.pixelsPerSecond},
        {u"text"_s, status.text},
        {u"literal"_s, status.literal},
        {u"file"_s, status.file},
        {u"pictureFolder"_s, status.pictureFolder},
        {u"compact"_s, status.compact},
        {u"window"_s, window},
        {u"prepared"_s, status.prepared},
        {u"pass"_s, status.pass},
        {u"frames"_s, status.frames},
        {u"shown"_s, status.shown},
        {u"remainingMs"_s, status.remainingMs},
        {u"failure"_s, nullable(status.failure)},
        {u"missing"_s, status.missing},
        {u"leds"_s, encodeLeds(status.leds)},
        {u"web"_s, web},
    };
}

std::variant<Status, Failure> parseStatus(const QJsonObject &reply)
{
    if (std::optional<Failure> failure = failureOf(reply))
        return *failure;
    Reader read(reply, u"a status"_s);
    Status status;
    // A banner from before the version was written writes the first version's lines.
    status.protocol = read.has(u"protocol") ? read.whole(u"protocol") : 1;
    // Checked before the other members, so that a banner of another version is reported as such
    // and not as a status with some member missing. If "protocol" itself was bad, the comparison
    // is skipped and the recorded failure is returned further down.
    if (!read.failure() && status.protocol != ProtocolVersion)
        return Failure{Failure::Kind::Malformed,
                       QStringLiteral("the banner speaks version %1 of the remote protocol, this program "
                                      "version %2")
                           .arg(status.protocol)
                           .arg(ProtocolVersion)};
    status.instance = read.string(u"instance");
    status.pid = read.number(u"pid");
    status.running = read.boolean(u"running");
    status.paused = read.boolean(u"paused");
    status.mode = read.whole(u"mode");
    status.position = read.whole(u"position");
    // A bad word also ends up as Text here, but its recorded failure keeps the status from being
    // returned.
    status.source =
        read.word(u"source", {u"text", u"file"}) == 1 ? Status::Source::File : Status::Source::Text;
    status.speed = read.whole(u"speed");
    status.cells = read.whole(u"cells");
    status.zoom = read.whole(u"zoom");
    status.motion = read.word(u"motion", {u"step", u"smooth"}) == 1 ? SmoothMotion : StepMotion;
    status.pixelsPerSecond = read.whole(u"pixelsPerSecond");
    status.text = read.string(u"text");
    status.literal = read.boolean(u"literal");
    status.file = read.string(u"file");
    status.pictureFolder = read.string(u"pictureFolder");
    status.compact = read.boolean(u"compact");
    // A missing "window" is undefined, not null, so it enters this branch and is recorded as wrong
    // by read.object.
    if (!reply.value(u"window"_s).isNull()) {
        const QJsonObject window = read.object(u"window");
        // The nested object gets a Reader of its own, so its failures name the window. window is a
        // named local because the Reader refers to it.
        Reader place(window, u"a status's window"_s);
        status.window = WindowPlace{
            .x = place.nullableWhole(u"x"),
            .y = place.nullableWhole(u"y"),
            .width = place.whole(u"width"),
            .height = place.whole(u"height"),
            .screen = place.string(u"screen"),
            .onTop = place.boolean(u"onTop"),
            .docked = place.nullableString(u"docked").value_or(QString()),
        };
        // If read has already failed, place may have failed only because "window" was no object,
        // and then read's earlier reason is the one to return.
        if (!read.failure() && place.failure())
            return *place.failure();
    }
    status.prepared = read.string(u"prepared");
    status.pass = read.whole(u"pass");
    status.frames = read.whole(u"frames");
    status.shown = read.whole(u"shown");
    status.remainingMs = read.number(u"remainingMs");
    status.failure = read.nullableString(u"failure");
    status.missing = read.string(u"missing");
    // A banner from before the web server writes none.
    if (read.has(u"web") && !reply.value(u"web"_s).isNull()) {
        const QJsonObject web = read.object(u"web");
        Reader place(web, u"a status's web"_s);
        status.web = WebPlace{.url = place.string(u"url"),
                              .clients = place.whole(u"clients"),
                              .allowPaths = place.boolean(u"allowPaths")};
        if (!read.failure() && place.failure())
            return *place.failure();
    }
    // Covers the members read so far; nothing of status may be returned before this check.
    if (read.failure())
        return *read.failure();
    const std::optional<QList<LedOutput>> leds = parseLeds(reply.value(u"leds"_s));
    if (!leds)
        return Failure{Failure::Kind::Malformed,
                       QStringLiteral("a status's leds are no list of LED outputs")};
    status.leds = *leds;
    return status;
}

// Gives an empty string for a kind without a table entry, which is why encodeEvent takes the name
// from the event itself for Other.
QString eventName(Event::Kind kind)
{
    for (const auto &[k, name] : EventKinds) {
        if (k == kind)
            return QString::fromUtf16(name);
    }
    return {};
}

QJsonObject encodeEvent(const Event &event)
{
    // An event read with an unknown name can be written again under that name, though its other
    // members are not kept.
    QJsonObject line{{u"event"_s, event.kind == Event::Kind::Other ? event.name : eventName(event.kind)}};
    switch (event.kind) {
    case Event::Kind::PassStarted:
        line.insert(u"prepared"_s, event.prepared);
        line.insert(u"frames"_s, event.frames);
        // A pass that starts carries its number as well, so it shares the line for the end of a
        // pass.
        [[fallthrough]];
    case Event::Kind::PassEnded:
        line.insert(u"pass"_s, event.pass);
        break;
    case Event::Kind::Stopped:
        // Written only when there is a failure; a plain stop has no such member, and parseEvent
        // reads its absence that way.
        if (event.failure)
            line.insert(u"failure"_s, *event.failure);
        break;
    default:
        break;
    }
    return line;
}

std::variant<Event, Failure> parseEvent(const QJsonObject &line)
{
    Reader read(line, u"an event"_s);
    Event event;
    event.name = read.string(u"event");
    // Without a name there is nothing to choose members by, so this returns before the table is
    // searched.
    if (read.failure())
        return *read.failure();
    // A name that is not in the table is no error: the kind stays as it was and the name is kept,
    // so a newer banner's events still get through.
    for (const auto &[kind, name] : EventKinds) {
        if (event.name == QStringView(name))
            event.kind = kind;
    }
    switch (event.kind) {
    case Event::Kind::PassStarted:
        event.prepared = read.string(u"prepared");
        event.frames = read.whole(u"frames");
        [[fallthrough]];
    case Event::Kind::PassEnded:
        event.pass = read.whole(u"pass");
        break;
    case Event::Kind::Stopped:
        // A member that is present must be a string; an explicit null is refused here, unlike in a
        // status.
        if (read.has(u"failure"))
            event.failure = read.string(u"failure");
        break;
    default:
        break;
    }
    if (read.failure())
        return *read.failure();
    // For a known kind the name would only repeat it, so name is filled for Other alone.
    if (event.kind != Event::Kind::Other)
        event.name.clear();
    return event;
}

} // namespace Remote
