// SPDX-License-Identifier: MIT
#include "remote/protocol.h"

#include "remote/commands.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace Remote {

namespace {

// Names of places, edges and monitors are short; a longer one is no name.
constexpr qsizetype MaxNameLength = 64;

// A JSON number that is a whole number within [low, high].
std::optional<int> wholeNumber(const QJsonValue &value, int low, int high)
{
    // A numeral sent as a string, such as "12", is refused here; only a JSON number goes on.
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range is checked on the double, before the cast, because converting a double that does
    // not fit an int is undefined. 3.0 passes as 3, while 2.5 fails the floor test.
    if (!std::isfinite(d) || d != std::floor(d) || d < low || d > high)
        return std::nullopt;
    return int(d);
}

// Reads one argument from a request's member into request; false when it holds no such value.
bool readArgument(const Argument &argument, const QJsonValue &value, Request &request)
{
    // A member sent as null is not undefined: it goes on to the type checks below and is refused,
    // even for an optional argument. A number left out gets the table's fallback, which need not
    // be the default Request gives that field; other kinds keep Request's default.
    if (value.isUndefined()) {
        if (!argument.optional)
            return false;
        if (argument.number)
            request.*argument.number = argument.fallback;
        return true;
    }
    switch (argument.value) {
    case Value::Text:
    case Value::Path:
    case Value::Name:
        if (!value.isString() || (argument.value == Value::Path && !isAbsoluteFilePath(value.toString())) ||
            (argument.value == Value::Name && value.toString().size() > MaxNameLength))
            return false;
        request.*argument.string = value.toString();
        return true;
    case Value::Whole: {
        // The table's word is tried before the number and stands for argument.special, so special
        // itself may lie outside low to high.
        const std::optional<int> number =
            argument.words && value == QJsonValue(QString::fromUtf16(argument.words))
                ? argument.special
                : wholeNumber(value, argument.low, argument.high);
        if (!number)
            return false;
        request.*argument.number = *number;
        return true;
    }
    case Value::Coordinate: {
        // The two coordinates are separate arguments that share one QPoint: each call sets its own
        // half and leaves the other as it was.
        const std::optional<int> number = wholeNumber(value, -MaxCoordinate, MaxCoordinate);
        if (!number)
            return false;
        (argument.y ? (request.*argument.point).ry() : (request.*argument.point).rx()) = *number;
        return true;
    }
    case Value::Choice: {
        // A choice is kept as its index in words(argument), and writeArgument looks it up in the
        // same list, so reordering the words changes what the stored numbers mean.
        const qsizetype index = value.isString() ? words(argument).indexOf(value.toString()) : -1;
        if (index < 0)
            return false;
        request.*argument.number = int(index);
        return true;
    }
    case Value::Switch:
        if (!value.isBool())
            return false;
        request.*argument.flag = value.toBool();
        return true;
    }
    return false;
}

// The argument's value in request as its member, or nothing where it is left out.
QJsonValue writeArgument(const Argument &argument, const Request &request)
{
    QJsonValue value;
    // Set only for strings, whole numbers and switches. Coordinates and choices leave it false, so
    // they are written even when optional.
    bool atFallback = false;
    switch (argument.value) {
    case Value::Text:
    case Value::Path:
    case Value::Name:
        value = request.*argument.string;
        atFallback = (request.*argument.string).isEmpty();
        break;
    case Value::Whole: {
        const int number = request.*argument.number;
        value = argument.words && number == argument.special ? QJsonValue(QString::fromUtf16(argument.words))
                                                             : QJsonValue(number);
        atFallback = number == argument.fallback;
        break;
    }
    case Value::Coordinate:
        value = argument.y ? (request.*argument.point).y() : (request.*argument.point).x();
        break;
    case Value::Choice:
        value = words(argument).value(request.*argument.number);
        break;
    case Value::Switch:
        value = request.*argument.flag;
        atFallback = !(request.*argument.flag);
        break;
    }
    // Leaving the member out loses nothing: readArgument gives an absent number the same fallback,
    // and an absent string or switch stays at Request's default.
    if (argument.optional && atFallback && !argument.alwaysWritten)
        return QJsonValue(QJsonValue::Undefined);
    return value;
}

} // namespace

// QChar() is the NUL character. A path holding one would be cut short wherever it is passed on as
// a C string, and so name another file.
bool isAbsoluteFilePath(const QString &path)
{
    // Qt counts its resource paths (":/...") as absolute; a client means files on disk.
    return QDir::isAbsolutePath(path) && !path.startsWith(u':') && !path.contains(QChar());
}

std::variant<Request, QString> parseRequest(QByteArrayView line)
{
    // Tested before parsing, so an oversized line costs no JSON work.
    if (line.size() > MaxLineLength)
        return QStringLiteral("request too long");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    // A JSON document may also be an array, which parses without error; hence the second test.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("a request is one JSON object on one line");
    const QJsonObject object = document.object();
    const QJsonValue name = object.value(QStringLiteral("command"));
    if (!name.isString())
        return QStringLiteral("the request names no command");
    // The name comes from the client and may be long, so the error repeats at most 64 characters
    // of it.
    const CommandRow *command = rowNamed(name.toString());
    if (!command)
        return QStringLiteral("unknown command: %1").arg(name.toString().left(64));

    Request request;
    request.command = command->command;
    // Members the command does not take are a newer client's, or none of its business.
    for (const Argument &argument : command->given()) {
        // The first argument that cannot be read ends the parse; a partly filled request is never
        // returned.
        if (!readArgument(argument, object.value(QString::fromUtf16(argument.key)), request))
            return mistakeOf(*command, argument);
    }
    return request;
}

QByteArray encodeRequest(const Request &request)
{
    // Walks the same table rows as parseRequest, so an argument added to a command's row is
    // written and read without a change in either function.
    const CommandRow &command = rowOf(request.command);
    QJsonObject object{{QStringLiteral("command"), QString::fromUtf16(command.name)}};
    for (const Argument &argument : command.given()) {
        if (const QJsonValue value = writeArgument(argument, request); !value.isUndefined())
            object.insert(QString::fromUtf16(argument.key), value);
    }
    return encodeLine(object);
}

QByteArray encodeLine(const QJsonObject &object)
{
    // Compact output has no line breaks of its own, and JSON escapes those inside strings, so the
    // one added here is the only one and LineReader can split on it.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool LineReader::append(QByteArrayView bytes)
{
    if (m_overflowed)
        return false;
    // The buffer may exceed the bound while it holds a line break, since several lines can arrive
    // at once; nextLine then measures each. Callers take lines until it returns nothing.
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
        // The next search starts here, so a long line that arrives in small pieces is not searched
        // from its beginning each time.
        m_scanned = m_buffer.size();
        // A line may be as long as the bound, plus the CR before its LF.
        if (m_buffer.size() > m_maxLength + 1)
            m_overflowed = true;
        return std::nullopt;
    }
    QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    // The offset belonged to the line just removed; nothing in the remaining bytes has been
    // searched yet.
    m_scanned = 0;
    if (line.endsWith('\r'))
        line.chop(1);
    // With a bound of 10, 11 bytes before the line break pass if the last is a CR and overflow
    // otherwise. After an overflow, lines still in the buffer are not handed out either.
    if (line.size() > m_maxLength) {
        m_overflowed = true;
        return std::nullopt;
    }
    return line;
}

} // namespace Remote
