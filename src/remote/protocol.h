// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The remote-control protocol of a running banner: one JSON object per line each way, over a
// local socket that only the same user can reach. A request names its command and carries its
// argument and options; every reply has "ok", and "error" when ok is false.
namespace Remote {

// The longest line either side accepts, newline excluded: room for the longest text the banner
// can show, every character escaped.
constexpr qsizetype MaxLineLength = 256 * 1024;

enum class Command {
    Status,
    Start,
    Stop,
    Text,          // text
    File,          // path: an absolute file path
    PictureFolder, // path: an absolute folder path
    Speed,         // number: 0 to 6
    Shrink,
    Restore,
    Show,     // bring the window up, as a second launch does
    WaitPass, // number: passes to wait for, at least 1; before: ms ahead of the last one's end
    Watch,
    Pause,
    Resume,
    Quit,            // close the window, which ends the program
    Move,            // point: the window's top-left
    At,              // place ("top-left", ...), and screen where given
    OnTop,           // on
    Dock,            // text: "top", "bottom" or "off"; place: along the edge; screen where given
    Stamps,          // how /d and /t are written: dateFormat, timeFormat, on for the desktop's formats
    NextText,        // text, literal: what the next pass is prepared from, without stopping the run
    Cells,           // number: the row's cells, 1 to MaxCells, or FillCells
    Zoom,            // number: 1 to MaxZoom
    Motion,          // number: StepMotion or SmoothMotion
    PixelsPerSecond, // number: 0 (as the speed says) to MaxPixelsPerSecond
};

struct Request
{
    Command command = Command::Status;
    QString text{};
    int number = 0;
    bool force = false; // picture-folder: take a folder that holds no blank glyph
    QPoint point{};
    QString place{};
    QString screen{}; // a monitor's number or name; empty: the primary
    bool on = false;
    QString dateFormat{};
    QString timeFormat{};
    // wait-pass: the reply comes at least this many milliseconds before the last pass ends, at the
    // last frame after which that much is left (0: at the frame that ends it).
    int before = 0;
    // next-text: shown as given, its /n, /d and /t left as they are.
    bool literal = false;

    bool operator==(const Request &) const = default;
};

constexpr int SpeedCount = 7;
constexpr int MaxCells = 1000;
constexpr int MaxZoom = 8;
constexpr int StepMotion = 0;
constexpr int SmoothMotion = 1;
constexpr int MaxPixelsPerSecond = 2000;
// cells: as many as the monitor's width, or a docked strip's edge, holds.
constexpr int FillCells = 0;
constexpr int MaxPasses = 1'000'000;
constexpr int MaxNoticeMs = 3'600'000;

// A path on disk from the file system's root, with no NUL in it.
bool isAbsoluteFilePath(const QString &path);

// The command's name in requests and on vantrel-ctl's command line ("wait-pass", ...).
QString commandName(Command command);
std::optional<Command> commandFromName(QStringView name);

// One request line (without its line break) or why it is no request.
std::variant<Request, QString> parseRequest(QByteArrayView line);
// The line that asks for request, line break included.
QByteArray encodeRequest(const Request &request);

// A reply or event line, line break included.
QByteArray encodeLine(const QJsonObject &object);
QJsonObject okReply(QJsonObject fields = {});
QJsonObject errorReply(const QString &error);

// The longest reply a client accepts: a status carries the typed text, which has no bound of its
// own, beside the prepared one.
constexpr qsizetype MaxReplyLength = 64 * 1024 * 1024;

// Splits a byte stream into lines no longer than a bound (MaxLineLength unless told).
class LineReader
{
public:
    explicit LineReader(qsizetype maxLength = MaxLineLength)
        : m_maxLength(maxLength)
    {}

    // Takes the bytes that arrived. False once a line has grown past the bound: the stream is
    // then of no further use.
    bool append(QByteArrayView bytes);
    // The next whole line, without its line break (and without a CR before it).
    std::optional<QByteArray> nextLine();
    bool overflowed() const { return m_overflowed; }

private:
    qsizetype m_maxLength;
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes of m_buffer known to hold no line break
    bool m_overflowed = false;
};

// Instance names become part of a file name: letters, digits, '.', '_' and '-', at most 64,
// not starting with a dot.
constexpr qsizetype MaxInstanceNameLength = 64;
bool isValidInstanceName(QStringView name);
// What is wrong with an instance name, in words for a command line's error; empty when nothing.
QString instanceNameProblem(const QString &name);
constexpr const char16_t *DefaultInstance = u"default";
// The local socket's full path for an instance: in the user's runtime folder, which only the user
// can enter (see Remote::runtimeFolder); empty when there is none.
QString socketPath(const QString &instance);
// Why the instance can have no control socket (no private folder, a path too long); empty when
// nothing stands in the way.
QString socketPathProblem(const QString &instance);
// The lock file that its banner holds for as long as it runs.
QString lockPath(const QString &instance);
// The names of this user's instances that hold or held a lock, in order; a banner that was killed
// leaves its lock behind, so each may or may not answer.
QStringList instancesWithLocks();

} // namespace Remote
