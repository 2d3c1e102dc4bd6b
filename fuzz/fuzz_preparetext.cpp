// SPDX-License-Identifier: MIT
// Text preparation for any input: the bytes become the typed text (read as Latin-1 or as UTF-16)
// or a text file's content, and the clock reads any time at all, either fixed or moving by a
// step at every reading. Each prepared text is compared with one built the plain way: the file
// decoded as far as the read bound (UTF-8 when valid, else a byte a character), the whole source
// normalized to NFC cluster by cluster, cut to MaxTextLength + 1 characters, every token
// expanded left to right, and only then cut to MaxTextLength characters (code points). Paths that
// cannot be read must fail without assigning anything and leave the file channel closed.

#include "text/characters.h"
#include "text/decode.h"
#include "text/filechannel.h"
#include "text/preparetext.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <set>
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

// The first count code points, a surrogate pair being one and a lone surrogate one as well.
REFERENCE Chars firstCodePoints(const Chars &text, std::size_t count)
{
    std::size_t units = 0;
    for (std::size_t n = 0; n < count && units < text.size(); ++n) {
        const bool pair = units + 1 < text.size() && text[units] >= 0xD800 && text[units] <= 0xDBFF &&
                          text[units + 1] >= 0xDC00 && text[units + 1] <= 0xDFFF;
        units += pair ? 2 : 1;
    }
    return text.substr(0, units);
}

REFERENCE std::vector<char32_t> codePoints(const QString &text)
{
    std::vector<char32_t> out;
    const Chars c = chars(text);
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i] >= 0xD800 && c[i] <= 0xDBFF && i + 1 < c.size() && c[i + 1] >= 0xDC00 &&
            c[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((char32_t(c[i]) - 0xD800) << 10) + (char32_t(c[i + 1]) - 0xDC00));
            ++i;
        } else {
            out.push_back(c[i]);
        }
    }
    return out;
}

REFERENCE QString fromCodePoints(const std::vector<char32_t> &cps, std::size_t from, std::size_t to)
{
    QString out;
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = cps[i];
        if (c >= 0x10000)
            out.append(QChar(char16_t(0xD800 + ((c - 0x10000) >> 10))))
                .append(QChar(char16_t(0xDC00 + (c & 0x3FF))));
        else
            out.append(QChar(char16_t(c)));
    }
    return out;
}

// Clusters, the plain way: a character starts one unless the first character of its full
// canonical decomposition is a combining mark or the later part of some canonical decomposition
// (then something before it may join it). Worked out once per character from Qt's NFD.
struct Clusters
{
    std::set<char32_t> laterParts;
    std::vector<signed char> starts = std::vector<signed char>(0x110000, -1);

    Clusters()
    {
        for (char32_t c = 0; c < 0x110000; ++c) {
            if (QChar::decompositionTag(c) != QChar::Canonical)
                continue;
            const QList<uint> parts = QChar::decomposition(c).toUcs4();
            for (qsizetype i = 1; i < parts.size(); ++i)
                laterParts.insert(parts[i]);
        }
    }

    REFERENCE bool startsOne(char32_t c)
    {
        if (c >= 0xD800 && c <= 0xDFFF)
            return true; // a lone surrogate: nothing joins it
        signed char &known = starts[c];
        if (known < 0) {
            const char32_t one[] = {c};
            const QList<uint> nfd =
                QString::fromUcs4(one, 1).normalized(QString::NormalizationForm_D).toUcs4();
            const char32_t first = nfd.isEmpty() ? c : nfd.front();
            known = QChar::combiningClass(first) == 0 && !laterParts.count(first) ? 1 : 0;
        }
        return known == 1;
    }
};

Clusters *clusters;

// NFC one cluster at a time, a cluster of more than 32 characters as it stands. Clusters of
// characters below U+0300 alone are left alone too: NFC changes none of those (checked at start).
REFERENCE QString nfc(const QString &text, bool &longCluster)
{
    const std::vector<char32_t> cps = codePoints(text);
    Chars out;
    out.reserve(std::size_t(text.size()));
    longCluster = false;
    std::size_t start = 0;
    while (start < cps.size()) {
        std::size_t end = start + 1;
        bool plain = cps[start] < 0x300;
        while (end < cps.size() && !clusters->startsOne(cps[end])) {
            plain = plain && cps[end] < 0x300;
            ++end;
        }
        if (plain) {
            for (std::size_t k = start; k < end; ++k)
                out.push_back(char16_t(cps[k]));
        } else {
            const QString cluster = fromCodePoints(cps, start, end);
            longCluster = longCluster || end - start > 32;
            out += chars(end - start > 32 ? cluster : cluster.normalized(QString::NormalizationForm_C));
        }
        start = end;
    }
    return string(out);
}

// The source as the pass takes it: normalized, then cut where its first MaxTextLength + 1
// characters end. Tells how many characters the normalized source has.
REFERENCE QString normalizedSource(const QString &source, std::size_t &length)
{
    bool longCluster = false;
    const QString normalized = nfc(source, longCluster);
    // The plain way agrees with Qt's on the whole text, where no cluster is too long for it and no
    // character is beyond the BMP (Qt 6.4 slips after composing one of those).
    const bool bmp = codePoints(source).size() == std::size_t(source.size());
    if (!longCluster && bmp && source.size() <= 4096 &&
        normalized != source.normalized(QString::NormalizationForm_C))
        fail("normalizing cluster by cluster differs from normalizing the whole");
    length = codePoints(normalized).size();
    return string(firstCodePoints(chars(normalized), std::size_t(MaxTextLength) + 1));
}

REFERENCE QString expected(const QString &source, const SteppingClock &clock, int &reads)
{
    reads = 0;
    Chars text = expandAll(chars(source), u'n', [] { return QString(20, u' '); });
    text = expandAll(text, u'd', [&] { return dateStamp(clock.reading(reads++).date()); });
    text = expandAll(text, u't', [&] { return timeStamp(clock.reading(reads++).time()); });
    return string(firstCodePoints(text, std::size_t(MaxTextLength)));
}

// UTF-8 the plain way: each sequence decoded to its value, which must need that many bytes, lie
// within U+10FFFF and be no surrogate. With cut, a tail that some continuation bytes would make a
// valid sequence is dropped. Anything else, and the whole of the bytes are 8-bit characters.
REFERENCE QString decoded(const std::vector<char> &bytes, bool cut);

REFERENCE QString latin1(const std::vector<char> &bytes)
{
    Chars text(bytes.size(), u'\0');
    char16_t *c = text.data();
    const char *b = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        c[i] = char16_t(static_cast<unsigned char>(b[i]));
    return string(text);
}

REFERENCE QString decoded(const std::vector<char> &bytes, bool cut)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t begin = n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    std::vector<char32_t> cps;
    bool valid = true;
    std::size_t i = begin;
    while (valid && i < n) {
        const unsigned lead = b[i];
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC0 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF8 ? 4
                                                                 : 0;
        if (length == 0) {
            valid = false;
            break;
        }
        const std::size_t have = std::min(length, n - i);
        // The lowest and highest value that the bytes present, with any continuation, can make.
        char32_t low = length == 1 ? lead : lead & (0x7F >> length);
        char32_t high = low;
        for (std::size_t k = 1; k < length; ++k) {
            if (k < have) {
                if ((b[i + k] & 0xC0) != 0x80)
                    valid = false;
                low = low << 6 | (b[i + k] & 0x3F);
                high = high << 6 | (b[i + k] & 0x3F);
            } else {
                low = low << 6;
                high = high << 6 | 0x3F;
            }
        }
        const char32_t least = length == 1 ? 0 : length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        const bool surrogatesOnly = low >= 0xD800 && high <= 0xDFFF;
        if (!valid || high < least || low > 0x10FFFF || surrogatesOnly) {
            valid = false;
            break;
        }
        if (have < length) {
            // Broken off: the range holds a valid value, so only the cut can excuse it.
            valid = cut;
            break;
        }
        cps.push_back(low);
        i += length;
    }
    if (!valid)
        return latin1(bytes);
    return fromCodePoints(cps, 0, cps.size());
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
    clusters = new Clusters;
    std::atexit([] {
        delete workDir;
        delete clusters;
    });
    for (char32_t c = 0; c < 0x300; ++c) {
        const char32_t one[] = {c};
        const QString text = QString::fromUcs4(one, 1);
        if (text.normalized(QString::NormalizationForm_C) != text || !clusters->startsOne(c))
            fail("a character below U+0300 that NFC changes or that joins what comes before it");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto kind = static_cast<Kind>(input.ConsumeIntegralInRange<int>(0, 3));
    // A source past the text's bound checks that the cut source gives the same text: the input
    // repeated (a file past the read bound in bytes), or the input behind a filler without tokens
    // so that it straddles the cut, the filler one byte or one character of four (a surrogate
    // pair in UTF-16). Such a source costs a hundred times more than most, so only three inputs
    // in 32 are one.
    const unsigned length = input.ConsumeIntegral<std::uint8_t>() % 32;
    const bool repeated = length == 1;
    const bool padded = length == 2 || length == 3;
    const bool wide = length == 3;
    const int offset = input.ConsumeIntegralInRange(0, 48);
    const char filler = input.ConsumeIntegral<char>();
    const bool moving = input.ConsumeBool();
    const unsigned pathChoice = input.ConsumeIntegral<std::uint8_t>();
    SteppingClock clock{input.ConsumeIntegral<std::uint64_t>(), 0};
    if (moving)
        clock.step = input.ConsumeIntegral<std::uint64_t>();
    std::vector<char> bytes = input.ConsumeRemainingBytes<char>();

    // Decoding alone, cut or not, on the raw bytes.
    const bool cut = pathChoice & 1;
    if (DecodeText(QByteArrayView(bytes.data(), qsizetype(bytes.size())), cut) != decoded(bytes, cut))
        fail("not the text the decoding rules give");

    // A file is read as far as its first characters can still fill the text once composed.
    const std::size_t readBound = std::size_t(BytesForChars((MaxTextLength + 1) * MaxCodePointsPerNfcChar));
    if (repeated && !bytes.empty()) {
        const std::size_t piece = bytes.size();
        const std::size_t over = kind == Kind::File         ? readBound
                                 : kind == Kind::TypedUtf16 ? 2 * std::size_t(MaxTextLength)
                                                            : std::size_t(MaxTextLength);
        while (bytes.size() < over + 2 * piece + 2) {
            for (std::size_t i = 0; i < piece; ++i)
                bytes.push_back(bytes[i]);
        }
    } else if (padded) {
        // A filler of slashes alone, or of anything but slashes, holds no token.
        const char fill =
            filler == '/' ? '/' : (filler == 'n' || filler == 'd' || filler == 't' ? 'x' : filler);
        const std::size_t count = std::size_t(MaxTextLength - offset);
        std::vector<char> front;
        if (wide && kind == Kind::File) {
            for (std::size_t i = 0; i < count; ++i)
                front.insert(front.end(), {'\xF0', '\x9F', '\x8E', '\x8F'});
        } else if (wide && kind == Kind::TypedUtf16) {
            for (std::size_t i = 0; i < count; ++i)
                front.insert(front.end(), {'\x3C', '\xD8', '\x8F', '\xDF'});
        } else if (kind == Kind::TypedUtf16) {
            front.assign(2 * count, '\0');
            for (std::size_t i = 0; i < count; ++i)
                front[2 * i] = fill;
        } else {
            front.assign(count, fill);
        }
        bytes.insert(bytes.begin(), front.begin(), front.end());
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
    case Kind::File: {
        inputs.source = Source::File;
        inputs.filePath = writeFile(bytes);
        const bool past = bytes.size() > readBound;
        source = decoded(
            past ? std::vector<char>(bytes.begin(), bytes.begin() + std::ptrdiff_t(readBound)) : bytes, past);
        break;
    }
    case Kind::UnreadablePath:
        inputs.source = Source::File;
        inputs.filePath = unreadablePath(pathChoice);
        break;
    }

    std::size_t sourceLength = 0;
    const QString normalized = normalizedSource(source, sourceLength);
    // A clock read for a token past the cut would shift every later reading, so only a fixed
    // clock can be compared when the source is longer than what is prepared of it.
    const bool over = sourceLength > std::size_t(MaxTextLength) + 1;
    if (over)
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
    const QString want = expected(normalized, clock, reads);
    check(codePoints(prepared).size() <= std::size_t(MaxTextLength),
          "the text is longer than the banner can carry");
    check(prepared == want, "not the text the expansion rules give");
    if (!over)
        check(clock.reads == reads, "the clock was not read once per stamp");

    if (kind == Kind::File) {
        // A bounded read decodes the bytes that the first limit characters can take at most.
        const qsizetype limit = qsizetype(pathChoice) * 7 - 1;
        const std::size_t bound = limit < 0 ? bytes.size() : 3 + 4 * std::size_t(limit);
        const bool past = bytes.size() > bound;
        const QString want = decoded(
            past ? std::vector<char>(bytes.begin(), bytes.begin() + std::ptrdiff_t(bound)) : bytes, past);
        const std::optional<QString> head = ReadSourceFile(inputs.filePath, limit);
        check(head && *head == want, "a bounded read");
        check(!FileChannel::one().isOpen(), "the file channel was left open after a bounded read");
    }
    return 0;
}
