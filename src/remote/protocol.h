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
// arguments, as the command table says (remote/commands.h); the replies and events are typed in
// remote/messages.h.
namespace Remote {

// The longest line either side accepts, newline excluded: room for the longest text the banner
// can show, every character escaped.
constexpr qsizetype MaxLineLength = 256 * 1024;

enum class Command {
    Status,
    Start,
    Stop,
    Text,
    File,
    PictureFolder,
    Speed,
    Shrink,
    Restore,
    Show, // bring the window up, as a second launch does
    WaitPass,
    Watch,
    Pause,
    Resume,
    Quit, // close the window, which ends the program
    Move,
    At,
    OnTop,
    Dock,
    Stamps,
    NextText, // what the next pass is prepared from, without stopping the run
    Cells,
    Zoom,
    Motion,
    Led,             // LED signs: add, remove or list them
    Web,             // the web server inside the banner, on or off
    PixelsPerSecond, // the last: a new command goes before it, or CommandCount follows it
};
constexpr int CommandCount = int(Command::PixelsPerSecond) + 1;

// One request, its arguments by name; a command uses those the command table gives it
// (remote/commands.h), the others keep their defaults.
struct Request
{
    Command command = Command::Status;
    QString text{}; // text, next-text
    QString path{}; // file, picture-folder: absolute
    // picture-folder: take a folder that holds no blank glyph.
    bool force = false;
    // next-text: shown as given, its /n, /d and /t left as they are.
    bool literal = false;
    int speed = 0;
    int cells = 0; // FillCells: as wide as the monitor
    int zoom = 1;
    int motion = 0; // StepMotion or SmoothMotion
    int pixelsPerSecond = 0;
    int passes = 1; // wait-pass: passes to wait for
    // wait-pass: the reply comes at least this many milliseconds before the last pass ends, at the
    // last frame after which that much is left (0: at the frame that ends it).
    int before = 0;
    QPoint point{};   // move: the window's top-left
    QString place{};  // at: "top-left", ...
    QString edge{};   // dock: "top", "bottom" or "off"
    QString along{};  // dock: where along the edge; empty: as before
    QString screen{}; // at, dock: a monitor's number or name; empty: the primary
    bool onTop = false;
    // stamps: how /d and /t are written, or as the desktop writes them.
    QString dateFormat{};
    QString timeFormat{};
    bool desktopFormats = false;
    int ledAction = 0; // led: LedAdd, LedRemove or LedList
    QString url{};     // led add and remove: the sign's URL; add's glyphs are in path
    // web: on or off, and where it listens ("[ADDRESS:]PORT"); empty: where it listened last.
    bool webOn = false;
    QString listen{};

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
// led: in the order of its words.
constexpr int LedAdd = 0;
constexpr int LedRemove = 1;
constexpr int LedList = 2;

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

} // namespace Remote
