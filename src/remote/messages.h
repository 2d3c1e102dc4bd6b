// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// What a banner says to its clients, typed: the replies (its status, a pass reached, a bare ok, a
// failure) and the events a watch hears. Each has one encoder, which the banner writes with, and
// one parser, which every client reads with; none reads a reply's words.
namespace Remote {

// The status says which version of these lines its banner writes. Within a version lines only gain
// members, which a reader of that version ignores; a banner of another version is refused.
constexpr int ProtocolVersion = 1;

// Why a request was not done, for a client to act on; message says it in words for a person.
struct Failure
{
    enum class Kind {
        Other,       // none of these, or one a newer banner knows
        Request,     // no request: not JSON, an unknown command, a bad argument, too long
        NotRunning,  // it needs a running banner
        Stopped,     // the banner stopped before the wait was over
        Replaced,    // next-text: a later text took this one's turn
        Missing,     // no such file or folder, or not of that kind
        StartFailed, // the banner could not start, or start again, from what it was given
        NoWindow,    // a windowless banner has nothing to place or close
        Window,      // the window cannot go where it was asked
        Busy,        // too many connections or clients, or one request at a time
        Unreachable, // on the client's side: no answer, the connection lost, or refused
        Malformed,   // on the client's side: what came is no reply of this protocol
    };
    Kind kind = Kind::Other;
    QString message{};

    bool operator==(const Failure &) const = default;
};

// The reply that says it; "ok" false, "error" the message, "kind" the kind.
QJsonObject encodeFailure(const Failure &failure);
// What a reply says went wrong: nothing where it says ok, a Malformed failure where it says neither.
std::optional<Failure> failureOf(const QJsonObject &reply);

// A bare ok, as quit and watch are answered.
QJsonObject encodeDone();

// The answer of wait-pass (the pass it waited for, and the time it had left where a notice was
// asked) and of next-text (the first pass that shows the text; 0 while the banner is stopped).
struct Reached
{
    int pass = 0;
    std::optional<qint64> remainingMs{};

    bool operator==(const Reached &) const = default;
};

QJsonObject encodeReached(const Reached &reached);
std::variant<Reached, Failure> parseReached(const QJsonObject &reply);

// Where the window stands: its frame (x and y unknown where the platform keeps them to itself),
// its monitor, whether it stays above the others and the edge it is docked at.
struct WindowPlace
{
    std::optional<int> x{};
    std::optional<int> y{};
    int width = 0;
    int height = 0;
    QString screen{};
    bool onTop = false;
    QString docked{}; // "top" or "bottom"; empty when not docked

    bool operator==(const WindowPlace &) const = default;
};

// One LED sign the banner sends its row to, and how that goes.
struct LedOutput
{
    enum class State {
        Resolving, // its host's address is being looked up
        Sending,   // frames go out
        Failing,   // the last lookup or send failed; tried again quietly
    };
    QString url{};
    State state = State::Resolving;
    QString problem{}; // Failing: what went wrong

    bool operator==(const LedOutput &) const = default;
};

// An output as the status lists it, and as vantrel-ctl led list prints it.
QJsonObject encodeLedOutput(const LedOutput &led);

// The web server inside the banner, where it serves: its page's address (without the token) and
// how many pages follow the banner live.
struct WebPlace
{
    QString url{};
    int clients = 0;
    bool allowPaths = false; // whether file and picture-folder are taken over the web

    bool operator==(const WebPlace &) const = default;
};

// A banner's status, the reply to most commands.
struct Status
{
    enum class Source { Text, File };

    int protocol = ProtocolVersion;
    QString instance{};
    qint64 pid = 0;
    bool running = false;
    bool paused = false;
    int mode = 0;
    int position = 0;
    Source source = Source::Text;
    int speed = 0; // tick interval in milliseconds
    int cells = 0;
    int zoom = 1;
    int motion = 0; // StepMotion or SmoothMotion
    int pixelsPerSecond = 0;
    QString text{};
    bool literal = false;
    QString file{};
    QString pictureFolder{};
    bool compact = false;
    std::optional<WindowPlace> window{}; // none without a window
    QString prepared{};
    int pass = 0;
    int frames = 0;
    int shown = 0;
    qint64 remainingMs = 0;
    // Why the last Start failed or the run stopped by itself, until a Start succeeds.
    std::optional<QString> failure{};
    QString missing{};
    QList<LedOutput> leds{};
    std::optional<WebPlace> web{}; // none while the web server is off

    bool operator==(const Status &) const = default;
};

QJsonObject encodeStatus(const Status &status);
std::variant<Status, Failure> parseStatus(const QJsonObject &reply);

// One thing that happened to the run, as a watch hears it.
struct Event
{
    enum class Kind { Started, Stopped, Paused, Resumed, PassStarted, PassEnded, Other };

    Kind kind = Kind::Other;
    QString name{};     // Other: as the banner named it, one a newer banner knows
    int pass = 0;       // pass-started, pass-ended
    QString prepared{}; // pass-started: the pass's text
    int frames = 0;     // pass-started
    // stopped: why, where the run stopped by itself.
    std::optional<QString> failure{};

    bool operator==(const Event &) const = default;
};

// The event's line with its name in "event"; Other is written as it was named.
QJsonObject encodeEvent(const Event &event);
// An event line, or a Malformed failure where the line is none.
std::variant<Event, Failure> parseEvent(const QJsonObject &line);
QString eventName(Event::Kind kind);

} // namespace Remote
