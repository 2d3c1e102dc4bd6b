// SPDX-License-Identifier: MIT
#include "text/filenames.h"

#include "text/decode.h"

#include <QCoreApplication>

#include <system_error>
#include <type_traits>

namespace {

constexpr char16_t EscapedBytes = 0xDC00; // plus the byte, 0x80 to 0xFF

// Bytes below 0x80 are complete UTF-8 sequences by themselves and never get escaped, so the range
// starts at U+DC80.
bool isEscapedByte(QChar c)
{
    return c.unicode() >= EscapedBytes + 0x80 && c.unicode() <= EscapedBytes + 0xFF;
}

} // namespace

QString FileNameFromSystem(QByteArrayView name)
{
    QString out;
    out.reserve(name.size());
    qsizetype text = 0; // where the run of well-formed UTF-8 began
    const auto flush = [&](qsizetype end) { out += QString::fromUtf8(name.sliced(text, end - text)); };
    for (qsizetype at = 0; at < name.size();) {
        const qsizetype length = Utf8SequenceAt(name, at);
        if (length > 0) {
            at += length;
            continue;
        }
        // A malformed sequence (0) and one cut short (-1) both give up a single byte, and the scan
        // resumes at the next. For bytes 61 FF 62, flush(1) writes "a", FF becomes U+DCFF, text
        // moves to 2, and the last flush writes "b".
        flush(at);
        out += QChar(char16_t(EscapedBytes + static_cast<unsigned char>(name[at])));
        text = ++at;
    }
    flush(name.size());
    return out;
}

QByteArray FileNameToSystem(QStringView name)
{
    QByteArray out;
    out.reserve(name.size());
    qsizetype text = 0;
    // U+1F480 is stored as D83D DC80: its second unit lies in the escape range, but the D83D
    // before it keeps the pair in the run that toUtf8 encodes.
    for (qsizetype at = 0; at < name.size(); ++at) {
        // A high surrogate before it makes it half of a character, no escaped byte.
        if (!isEscapedByte(name[at]) || (at > 0 && name[at - 1].isHighSurrogate()))
            continue;
        out += name.sliced(text, at - text).toUtf8();
        out += char(name[at].unicode() - EscapedBytes);
        text = at + 1;
    }
    out += name.sliced(text).toUtf8();
    return out;
}

std::filesystem::path SystemPath(QStringView name)
{
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>)
        return std::filesystem::path(FileNameToSystem(name).toStdString());
    else
        return std::filesystem::path(name.toString().toStdWString());
}

bool PathExists(QStringView name)
{
    // Taking an error_code, exists reports a failed lookup as false instead of throwing.
    std::error_code error;
    return std::filesystem::exists(SystemPath(name), error);
}

QStringList ArgumentsAsGiven(int argc, char **argv)
{
    // This branch needs the QCoreApplication object to exist already; the other reads only argv.
    if constexpr (!std::is_same_v<std::filesystem::path::value_type, char>)
        return QCoreApplication::arguments();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(FileNameFromSystem(argv[i]));
    return arguments;
}

bool IsRegularFile(QStringView name)
{
    // Symbolic links are followed, so a link to a regular file passes.
    std::error_code error;
    return std::filesystem::is_regular_file(SystemPath(name), error);
}

bool IsDirectory(QStringView name)
{
    std::error_code error;
    return std::filesystem::is_directory(SystemPath(name), error);
}
