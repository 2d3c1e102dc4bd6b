// Text preparation for any input: the bytes become the typed text (read as Latin-1 or as UTF-16)
// or a text file's content, and the clock reads any time at all, either fixed or moving by a
// step at every reading. Each prepared text is compared with one built the plain way: the whole
// source, every token expanded left to right, and only then cut to MaxTextLength. Paths that
// cannot be read must fail without assigning anything and leave the file channel closed.

#include "text/filechannel.h"
#include "text/preparetext.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "text preparation: %s\n", what);
    __builtin_trap();
}

void check(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

enum class Kind { TypedLatin1, TypedUtf16, File, UnreadablePath };

// The plain-way helpers below run over every character of a source that may be 32 K long; left
// out of the coverage hooks they cost little and add no features of their own to the corpus.
#define REFERENCE [[clang::no_sanitize("coverage")]]

QTemporaryDir *workDir;

// A clock that starts anywhere and moves by a fixed step at every reading, wrapping round the
// whole range of milliseconds (every one of them is a valid UTC date and time).
struct SteppingClock
{
    std::uint64_t start = 0;
    std::uint64_t step = 0;
    int reads = 0;

    QDateTime reading(int n) const
    {
        const std::uint64_t ms = start + step * std::uint64_t(n);
        return QDateTime::fromMSecsSinceEpoch(std::int64_t(ms), Qt::UTC);
    }
    Clock clock()
    {
        return [this] { return reading(reads++); };
    }
};

REFERENCE QString padded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

REFERENCE QString dateStamp(const QDate &date)
{
    const int year = date.year();
    const QString digits = padded(year < 0 ? -qint64(year) : year, 4);
    return QString::number(date.month()) + QStringLiteral("/") + QString::number(date.day()) +
           QStringLiteral("/") + (year < 0 ? QStringLiteral("-") + digits : digits);
}

REFERENCE QString timeStamp(const QTime &time)
{
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QString::number(hour) + QStringLiteral(":") + padded(time.minute(), 2) +
           (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

// Plain character arrays keep Qt's inline accessors, which carry coverage hooks, out of the loops.
using Chars = std::u16string;

Chars chars(const QString &text)
{
    return Chars(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
}

QString string(const Chars &text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

// Every occurrence of "/" followed by letter, left to right and never overlapping.
template<typename Replacement>
REFERENCE Chars expandAll(const Chars &text, char16_t letter, Replacement replacement)
{
    const char16_t *c = text.data();
    const std::size_t n = text.size();
    Chars out;
    out.reserve(n);
    std::size_t from = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (c[i] == u'/' && c[i + 1] == letter) {
            out.append(c + from, i - from).append(chars(replacement()));
            from = i + 2;
            ++i;
        }
    }
    return out.append(c + from, n - from);
}

REFERENCE QString expected(const QString &source, const SteppingClock &clock, int &reads)
{
    reads = 0;
    Chars text = expandAll(chars(source), u'n', [] { return QString(20, u' '); });
    text = expandAll(text, u'd', [&] { return dateStamp(clock.reading(reads++).date()); });
    text = expandAll(text, u't', [&] { return timeStamp(clock.reading(reads++).time()); });
    return string(text.substr(0, std::size_t(MaxTextLength)));
}

REFERENCE QString latin1(const std::vector<char> &bytes)
{
    Chars text(bytes.size(), u'\0');
    char16_t *c = text.data();
    const char *b = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        c[i] = char16_t(static_cast<unsigned char>(b[i]));
    return string(text);
}

REFERENCE QString utf16(const std::vector<char> &bytes)
{
    Chars text(bytes.size() / 2, u'\0');
    char16_t *c = text.data();
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    for (std::size_t i = 0; i < text.size(); ++i)
        c[i] = char16_t(b[2 * i] | b[2 * i + 1] << 8);
    return string(text);
}

REFERENCE QString crLfExpected(const QString &typed)
{
    const Chars text = chars(typed);
    const char16_t *c = text.data();
    const std::size_t n = text.size();
    Chars out;
    out.reserve(n);
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (c[i] == u'\n' && !(i > 0 && c[i - 1] == u'\r')) {
            out.append(c + from, i - from).append(u"\r");
            from = i; // the line feed itself goes out with the next segment
        }
    }
    return string(out.append(c + from, n - from));
}

QString writeFile(const std::vector<char> &bytes)
{
    const QString path = workDir->filePath(QStringLiteral("source.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        fail("cannot write the source file");
    return path;
}

QString unreadablePath(unsigned choice)
{
    switch (choice % 4) {
    case 0:
        return {};
    case 1:
        return workDir->path();
    case 2:
        return workDir->filePath(QStringLiteral("missing.txt"));
    default:
        return workDir->filePath(QStringLiteral("no such folder/source.txt"));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    workDir = new QTemporaryDir;
    if (!workDir->isValid())
        fail("no temporary folder");
    std::atexit([] { delete workDir; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto kind = static_cast<Kind>(input.ConsumeIntegralInRange<int>(0, 3));
    // A source past the text's bound checks that the cut source gives the same text: the input
    // repeated, or the input behind a filler without tokens so that it straddles the cut. Such a
    // source costs a hundred times more than most, so only one input in sixteen is one.
    const unsigned length = input.ConsumeIntegral<std::uint8_t>() % 32;
    const bool repeated = length == 1;
    const bool padded = length == 2;
    const int offset = input.ConsumeIntegralInRange(0, 48);
    const char filler = input.ConsumeIntegral<char>();
    const bool moving = input.ConsumeBool();
    const unsigned pathChoice = input.ConsumeIntegral<std::uint8_t>();
    SteppingClock clock{input.ConsumeIntegral<std::uint64_t>(), 0};
    if (moving)
        clock.step = input.ConsumeIntegral<std::uint64_t>();
    std::vector<char> bytes = input.ConsumeRemainingBytes<char>();
    if (repeated && !bytes.empty()) {
        const std::size_t piece = bytes.size();
        while (bytes.size() < std::size_t(MaxTextLength) + 2 * piece + 2) {
            for (std::size_t i = 0; i < piece; ++i)
                bytes.push_back(bytes[i]);
        }
    } else if (padded) {
        // A filler of slashes alone, or of anything but slashes, holds no token.
        const char fill =
            filler == '/' ? '/' : (filler == 'n' || filler == 'd' || filler == 't' ? 'x' : filler);
        const std::size_t count = std::size_t(MaxTextLength - offset);
        if (kind == Kind::TypedUtf16) {
            std::vector<char> front(2 * count, '\0');
            for (std::size_t i = 0; i < count; ++i)
                front[2 * i] = fill;
            bytes.insert(bytes.begin(), front.begin(), front.end());
        } else {
            bytes.insert(bytes.begin(), count, fill);
        }
    }

    TextInputs inputs;
    QString source;
    switch (kind) {
    case Kind::TypedLatin1:
    case Kind::TypedUtf16:
        inputs.source = Source::Text;
        inputs.typedText = kind == Kind::TypedLatin1 ? latin1(bytes) : utf16(bytes);
        source = inputs.typedText;
        check(TypedTextWithCrLf(source) == crLfExpected(source), "typed line breaks");
        break;
    case Kind::File:
        inputs.source = Source::File;
        inputs.filePath = writeFile(bytes);
        source = latin1(bytes);
        break;
    case Kind::UnreadablePath:
        inputs.source = Source::File;
        inputs.filePath = unreadablePath(pathChoice);
        break;
    }

    // A clock read for a token past the cut would shift every later reading, so only a fixed
    // clock can be compared when the source is longer than what is prepared of it.
    if (source.size() > MaxTextLength + 1)
        clock.step = 0;

    const QString untouched = QStringLiteral("untouched");
    QString prepared = untouched;
    const bool ok = PrepareText(inputs, clock.clock(), prepared);
    check(!FileChannel::one().isOpen(), "the file channel was left open");
    if (kind == Kind::UnreadablePath) {
        check(!ok, "an unreadable path was read");
        check(prepared == untouched, "a failed preparation assigned a text");
        return 0;
    }
    check(ok, "a readable source failed");
    int reads = 0;
    const QString want = expected(source, clock, reads);
    check(prepared.size() <= MaxTextLength, "the text is longer than the banner can carry");
    check(prepared == want, "not the text the expansion rules give");
    if (source.size() <= MaxTextLength + 1)
        check(clock.reads == reads, "the clock was not read once per stamp");

    if (kind == Kind::File) {
        // A bounded read gives the same first characters as the whole file.
        const qsizetype limit = qsizetype(pathChoice) * 7 - 1;
        const std::optional<QString> head = ReadSourceFile(inputs.filePath, limit);
        check(head && *head == (limit < 0 ? source : source.left(limit)), "a bounded read");
        check(!FileChannel::one().isOpen(), "the file channel was left open after a bounded read");
    }
    return 0;
}
