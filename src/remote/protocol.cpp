// SPDX-License-Identifier: MIT
#include "remote/protocol.h"

#include "remote/localaccess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>

namespace Remote {

namespace {

struct CommandInfo
{
    Command command;
    const char16_t *name;
    enum Argument { None, Text, Path, Number, Point, Placement, Switch, Docking, Formats } argument;
};

constexpr std::array<CommandInfo, 25> Commands = {{
    {Command::Status, u"status", CommandInfo::None},
    {Command::Start, u"start", CommandInfo::None},
    {Command::Stop, u"stop", CommandInfo::None},
    {Command::Text, u"text", CommandInfo::Text},
    {Command::File, u"file", CommandInfo::Path},
    {Command::PictureFolder, u"picture-folder", CommandInfo::Path},
    {Command::Speed, u"speed", CommandInfo::Number},
    {Command::Shrink, u"shrink", CommandInfo::None},
    {Command::Restore, u"restore", CommandInfo::None},
    {Command::Show, u"show", CommandInfo::None},
    {Command::WaitPass, u"wait-pass", CommandInfo::Number},
    {Command::Watch, u"watch", CommandInfo::None},
    {Command::Pause, u"pause", CommandInfo::None},
    {Command::Resume, u"resume", CommandInfo::None},
    {Command::Quit, u"quit", CommandInfo::None},
    {Command::Move, u"move", CommandInfo::Point},
    {Command::At, u"at", CommandInfo::Placement},
    {Command::OnTop, u"on-top", CommandInfo::Switch},
    {Command::Dock, u"dock", CommandInfo::Docking},
    {Command::Stamps, u"stamps", CommandInfo::Formats},
    {Command::NextText, u"next-text", CommandInfo::Text},
    {Command::Cells, u"cells", CommandInfo::Number},
    {Command::Zoom, u"zoom", CommandInfo::Number},
    {Command::Motion, u"motion", CommandInfo::Number},
    {Command::PixelsPerSecond, u"pixels-per-second", CommandInfo::Number},
}};

// Coordinates a desktop could have, and more.
constexpr int MaxCoordinate = 1'000'000;
// Names of places, edges and monitors are short; a longer one is no name.
constexpr qsizetype MaxNameLength = 64;

// A short string, or nothing at all where missing is allowed.
std::optional<QString> shortString(const QJsonValue &value, bool optional)
{
    if (value.isUndefined() && optional)
        return QString();
    if (!value.isString() || value.toString().size() > MaxNameLength)
        return std::nullopt;
    return value.toString();
}

const CommandInfo &info(Command command)
{
    for (const CommandInfo &c : Commands) {
        if (c.command == command)
            return c;
    }
    return Commands.front();
}

// A JSON number that is a whole number within [low, high].
std::optional<int> wholeNumber(const QJsonValue &value, int low, int high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < low || d > high)
        return std::nullopt;
    return int(d);
}

} // namespace

bool isAbsoluteFilePath(const QString &path)
{
    // Qt counts its resource paths (":/...") as absolute; a client means files on disk.
    return QDir::isAbsolutePath(path) && !path.startsWith(u':') && !path.contains(QChar());
}

QString commandName(Command command)
{
    return QString::fromUtf16(info(command).name);
}

std::optional<Command> commandFromName(QStringView name)
{
    for (const CommandInfo &c : Commands) {
        if (name == QStringView(c.name))
            return c.command;
    }
    return std::nullopt;
}

std::variant<Request, QString> parseRequest(QByteArrayView line)
{
    if (line.size() > MaxLineLength)
        return QStringLiteral("request too long");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("a request is one JSON object on one line");
    const QJsonObject object = document.object();
    const QJsonValue name = object.value(QStringLiteral("command"));
    if (!name.isString())
        return QStringLiteral("the request names no command");
    const std::optional<Command> command = commandFromName(name.toString());
    if (!command)
        return QStringLiteral("unknown command: %1").arg(name.toString().left(64));

    Request request;
    request.command = *command;
    switch (info(*command).argument) {
    case CommandInfo::None:
        break;
    case CommandInfo::Text: {
        const QJsonValue text = object.value(QStringLiteral("text"));
        if (!text.isString())
            return QStringLiteral("%1 needs a \"text\" string").arg(name.toString());
        request.text = text.toString();
        if (*command == Command::NextText) {
            const QJsonValue literal = object.value(QStringLiteral("literal"));
            if (!literal.isUndefined() && !literal.isBool())
                return QStringLiteral("next-text's \"literal\" is true or false");
            request.literal = literal.toBool();
        }
        break;
    }
    case CommandInfo::Path: {
        const QJsonValue path = object.value(QStringLiteral("path"));
        if (!path.isString() || !isAbsoluteFilePath(path.toString()))
            return QStringLiteral("%1 needs an absolute \"path\"").arg(name.toString());
        request.text = path.toString();
        const QJsonValue force = object.value(QStringLiteral("force"));
        if (!force.isUndefined() && !force.isBool())
            return QStringLiteral("\"force\" is true or false");
        request.force = force.toBool();
        break;
    }
    case CommandInfo::Number:
        if (*command == Command::Cells) {
            const QJsonValue cells = object.value(QStringLiteral("cells"));
            const std::optional<int> count =
                cells == QJsonValue(QStringLiteral("fill")) ? FillCells : wholeNumber(cells, 1, MaxCells);
            if (!count)
                return QStringLiteral("cells needs \"cells\" from 1 to %1, or \"fill\"").arg(MaxCells);
            request.number = *count;
        } else if (*command == Command::Motion) {
            const QJsonValue motion = object.value(QStringLiteral("motion"));
            if (motion != QJsonValue(QStringLiteral("step")) &&
                motion != QJsonValue(QStringLiteral("smooth")))
                return QStringLiteral("motion needs \"motion\": \"step\" or \"smooth\"");
            request.number = motion == QJsonValue(QStringLiteral("smooth")) ? SmoothMotion : StepMotion;
        } else if (*command == Command::PixelsPerSecond) {
            const std::optional<int> pixels =
                wholeNumber(object.value(QStringLiteral("pixels")), 0, MaxPixelsPerSecond);
            if (!pixels)
                return QStringLiteral("pixels-per-second needs \"pixels\" from 0 (as the speed says) to %1")
                    .arg(MaxPixelsPerSecond);
            request.number = *pixels;
        } else if (*command == Command::Zoom) {
            const std::optional<int> zoom = wholeNumber(object.value(QStringLiteral("zoom")), 1, MaxZoom);
            if (!zoom)
                return QStringLiteral("zoom needs a \"zoom\" from 1 to %1").arg(MaxZoom);
            request.number = *zoom;
        } else if (*command == Command::Speed) {
            const std::optional<int> speed =
                wholeNumber(object.value(QStringLiteral("speed")), 0, SpeedCount - 1);
            if (!speed)
                return QStringLiteral("speed needs a \"speed\" from 0 to 6");
            request.number = *speed;
        } else {
            const QJsonValue passes = object.value(QStringLiteral("passes"));
            const std::optional<int> count = passes.isUndefined() ? 1 : wholeNumber(passes, 1, MaxPasses);
            if (!count)
                return QStringLiteral("wait-pass needs \"passes\" from 1 to %1").arg(MaxPasses);
            request.number = *count;
            const QJsonValue before = object.value(QStringLiteral("before"));
            const std::optional<int> ms = before.isUndefined() ? 0 : wholeNumber(before, 0, MaxNoticeMs);
            if (!ms)
                return QStringLiteral("wait-pass's \"before\" is from 0 to %1 ms").arg(MaxNoticeMs);
            request.before = *ms;
        }
        break;
    case CommandInfo::Point: {
        const std::optional<int> x =
            wholeNumber(object.value(QStringLiteral("x")), -MaxCoordinate, MaxCoordinate);
        const std::optional<int> y =
            wholeNumber(object.value(QStringLiteral("y")), -MaxCoordinate, MaxCoordinate);
        if (!x || !y)
            return QStringLiteral("move needs whole numbers \"x\" and \"y\"");
        request.point = QPoint(*x, *y);
        break;
    }
    case CommandInfo::Placement:
    case CommandInfo::Docking: {
        const bool docking = info(*command).argument == CommandInfo::Docking;
        const std::optional<QString> where =
            shortString(object.value(docking ? QStringLiteral("edge") : QStringLiteral("place")), false);
        const std::optional<QString> along = shortString(object.value(QStringLiteral("along")), true);
        const std::optional<QString> screen = shortString(object.value(QStringLiteral("screen")), true);
        if (!where || !along || !screen)
            return docking ? QStringLiteral("dock needs an \"edge\", and may name \"along\" and \"screen\"")
                           : QStringLiteral("at needs a \"place\", and may name a \"screen\"");
        (docking ? request.text : request.place) = *where;
        if (docking)
            request.place = *along;
        request.screen = *screen;
        break;
    }
    case CommandInfo::Switch: {
        const QJsonValue on = object.value(QStringLiteral("on"));
        if (!on.isBool())
            return QStringLiteral("on-top needs \"on\", true or false");
        request.on = on.toBool();
        break;
    }
    case CommandInfo::Formats: {
        const std::optional<QString> date = shortString(object.value(QStringLiteral("date")), true);
        const std::optional<QString> time = shortString(object.value(QStringLiteral("time")), true);
        const QJsonValue locale = object.value(QStringLiteral("locale"));
        if (!date || !time || !(locale.isUndefined() || locale.isBool()))
            return QStringLiteral(
                "stamps may give \"date\" and \"time\" formats and \"locale\", true or false");
        request.dateFormat = *date;
        request.timeFormat = *time;
        request.on = locale.toBool();
        break;
    }
    }
    return request;
}

QByteArray encodeRequest(const Request &request)
{
    QJsonObject object{{QStringLiteral("command"), commandName(request.command)}};
    switch (info(request.command).argument) {
    case CommandInfo::None:
        break;
    case CommandInfo::Text:
        object.insert(QStringLiteral("text"), request.text);
        if (request.command == Command::NextText && request.literal)
            object.insert(QStringLiteral("literal"), true);
        break;
    case CommandInfo::Path:
        object.insert(QStringLiteral("path"), request.text);
        if (request.force)
            object.insert(QStringLiteral("force"), true);
        break;
    case CommandInfo::Number:
        if (request.command == Command::Zoom) {
            object.insert(QStringLiteral("zoom"), request.number);
            break;
        }
        if (request.command == Command::Motion) {
            object.insert(QStringLiteral("motion"),
                          request.number == SmoothMotion ? QStringLiteral("smooth") : QStringLiteral("step"));
            break;
        }
        if (request.command == Command::PixelsPerSecond) {
            object.insert(QStringLiteral("pixels"), request.number);
            break;
        }
        if (request.command == Command::Cells) {
            object.insert(QStringLiteral("cells"), request.number == FillCells
                                                       ? QJsonValue(QStringLiteral("fill"))
                                                       : QJsonValue(request.number));
            break;
        }
        object.insert(request.command == Command::Speed ? QStringLiteral("speed") : QStringLiteral("passes"),
                      request.number);
        if (request.command == Command::WaitPass && request.before > 0)
            object.insert(QStringLiteral("before"), request.before);
        break;
    case CommandInfo::Point:
        object.insert(QStringLiteral("x"), request.point.x());
        object.insert(QStringLiteral("y"), request.point.y());
        break;
    case CommandInfo::Placement:
    case CommandInfo::Docking:
        if (info(request.command).argument == CommandInfo::Docking) {
            object.insert(QStringLiteral("edge"), request.text);
            if (!request.place.isEmpty())
                object.insert(QStringLiteral("along"), request.place);
        } else {
            object.insert(QStringLiteral("place"), request.place);
        }
        if (!request.screen.isEmpty())
            object.insert(QStringLiteral("screen"), request.screen);
        break;
    case CommandInfo::Switch:
        object.insert(QStringLiteral("on"), request.on);
        break;
    case CommandInfo::Formats:
        object.insert(QStringLiteral("date"), request.dateFormat);
        object.insert(QStringLiteral("time"), request.timeFormat);
        object.insert(QStringLiteral("locale"), request.on);
        break;
    }
    return encodeLine(object);
}

QByteArray encodeLine(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject okReply(QJsonObject fields)
{
    fields.insert(QStringLiteral("ok"), true);
    return fields;
}

QJsonObject errorReply(const QString &error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

bool LineReader::append(QByteArrayView bytes)
{
    if (m_overflowed)
        return false;
    m_buffer.append(bytes);
    // A line may be as long as the bound, plus its CR and LF.
    if (m_buffer.indexOf('\n', m_scanned) < 0 && m_buffer.size() > m_maxLength + 1)
        m_overflowed = true;
    return !m_overflowed;
}

std::optional<QByteArray> LineReader::nextLine()
{
    if (m_overflowed)
        return std::nullopt;
    const qsizetype end = m_buffer.indexOf('\n', m_scanned);
    if (end < 0) {
        m_scanned = m_buffer.size();
        // A line may be as long as the bound, plus the CR before its LF.
        if (m_buffer.size() > m_maxLength + 1)
            m_overflowed = true;
        return std::nullopt;
    }
    QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    m_scanned = 0;
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > m_maxLength) {
        m_overflowed = true;
        return std::nullopt;
    }
    return line;
}

namespace {

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
           u == u'_' || u == u'-';
}

} // namespace

bool isValidInstanceName(QStringView name)
{
    return !name.isEmpty() && name.size() <= MaxInstanceNameLength && name.front() != u'.' &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

namespace {

const QString SocketPrefix = QStringLiteral("vantrel-");
const QString SocketSuffix = QStringLiteral(".socket");
const QString LockSuffix = QStringLiteral(".lock");

// In a folder only this user can enter; with none, a path that names no file.
QString runtimeFile(const QString &instance, const QString &suffix)
{
    const RuntimeFolder folder = runtimeFolder();
    return folder.path.isEmpty() ? QString() : folder.path + u'/' + SocketPrefix + instance + suffix;
}

} // namespace

QString instanceNameProblem(const QString &name)
{
    if (isValidInstanceName(name))
        return {};
    if (name.size() > MaxInstanceNameLength)
        return QStringLiteral("a name of at most %1 characters, not %2")
            .arg(MaxInstanceNameLength)
            .arg(name.size());
    if (name.startsWith(u'.') && std::all_of(name.begin(), name.end(), isNameCharacter))
        return QStringLiteral("a name that does not begin with '.', not \"%1\"").arg(name);
    return QStringLiteral("a name of letters, digits, '.', '_' and '-', not \"%1\"").arg(name);
}

QString socketPath(const QString &instance)
{
#ifdef Q_OS_WIN
    // A named pipe: Qt makes it reachable by the same user only.
    return QStringLiteral("vantrel-") + qEnvironmentVariable("USERNAME") + u'-' + instance;
#else
    return runtimeFile(instance, SocketSuffix);
#endif
}

QString lockPath(const QString &instance)
{
    return runtimeFile(instance, LockSuffix);
}

QString socketPathProblem(const QString &instance)
{
    const RuntimeFolder folder = runtimeFolder();
    if (!folder.problem.isEmpty())
        return folder.problem;
    const QString path = socketPath(instance);
    const qsizetype bytes = QFile::encodeName(path).size();
    if (const qsizetype most = maxSocketPathBytes(); most > 0 && bytes > most)
        return QStringLiteral(
                   "the control socket's path is longer than the system allows (%1 bytes, at most %2): %3")
            .arg(bytes)
            .arg(most)
            .arg(path);
    return {};
}

QStringList instancesWithLocks()
{
    // The locks, not the sockets: they lie in the same place on every system.
    QStringList names;
    const QString folder = runtimeFolder().path;
    if (folder.isEmpty())
        return names;
    const QStringList files =
        QDir(folder).entryList({SocketPrefix + u'*' + LockSuffix}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QString name =
            file.sliced(SocketPrefix.size(), file.size() - SocketPrefix.size() - LockSuffix.size());
        if (isValidInstanceName(name))
            names.append(name);
    }
    return names;
}

} // namespace Remote
