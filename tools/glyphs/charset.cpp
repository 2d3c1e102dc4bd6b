// SPDX-License-Identifier: MIT
#include "glyphs/charset.h"

#include "banner/glyphname.h"

#include <QChar>
#include <QSet>

#include <algorithm>

namespace {

constexpr char32_t LastCodePoint = 0x10FFFF;

struct Range
{
    char32_t first;
    char32_t last;
};

constexpr Range Latin1[] = {{0x00A0, 0x00FF}};

// All of Extended-A; of Extended-B the letters living languages write with a single letter:
// Azerbaijani schwa (with its lowercase from the IPA block), the florin, the Pinyin tone letters,
// the Danish and Norwegian accented forms, Romanian comma-below S and T. Vietnamese needs the
// Extended Additional block as well, and the Croatian digraphs are written as two letters.
constexpr Range LatinExt[] = {
    {0x0100, 0x017F}, {0x018F, 0x018F}, {0x0192, 0x0192}, {0x01CD, 0x01DC},
    {0x01FA, 0x01FF}, {0x0218, 0x021B}, {0x0259, 0x0259},
};

// The letters and their tonos and dialytika forms; U+0387 and U+037E are left to NFC, which makes
// them the middle dot and the semicolon.
constexpr Range Greek[] = {
    {0x0386, 0x0386}, {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03CE},
};

// Russian, Ukrainian, Belarusian, Serbian, Macedonian and Bulgarian, then the letters of the other
// languages written in Cyrillic (Kazakh, Tatar, Bashkir, Mongolian and more).
constexpr Range Cyrillic[] = {{0x0400, 0x045F}, {0x048A, 0x04FF}};

// Signs a notice or a ticker uses: currencies, typographic quotes and dashes, arrows. Kept to those
// that still read as themselves in five dots across (not the per mille or the trade mark sign).
// The backquote is the one printable ASCII character GlyphFileName gives no file of its own.
constexpr Range Symbols[] = {
    {0x0060, 0x0060}, {0x00A2, 0x00A3}, {0x00A5, 0x00A5}, {0x00A7, 0x00A7}, {0x00A9, 0x00A9},
    {0x00AB, 0x00AB}, {0x00AE, 0x00AE}, {0x00B0, 0x00B1}, {0x00B6, 0x00B7}, {0x00BB, 0x00BB},
    {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x2013, 0x2014}, {0x2018, 0x201A}, {0x201C, 0x201E},
    {0x2020, 0x2022}, {0x2026, 0x2026}, {0x2032, 0x2033}, {0x2039, 0x203A}, {0x20AC, 0x20AC},
    {0x20B4, 0x20B4}, {0x20B9, 0x20B9}, {0x20BD, 0x20BD}, {0x2116, 0x2116}, {0x2190, 0x2193},
    {0x2212, 0x2212}, {0x2260, 0x2260}, {0x2264, 0x2265}, {0x2605, 0x2605}, {0x2665, 0x2665},
    {0x266A, 0x266A},
};

struct NamedSet
{
    QStringView name;
    const Range *begin;
    const Range *end;
};

const NamedSet NamedSets[] = {
    {u"latin1", std::begin(Latin1), std::end(Latin1)},
    {u"latin-ext", std::begin(LatinExt), std::end(LatinExt)},
    {u"greek", std::begin(Greek), std::end(Greek)},
    {u"cyrillic", std::begin(Cyrillic), std::end(Cyrillic)},
    {u"symbols", std::begin(Symbols), std::end(Symbols)},
};

bool wanted(char32_t c)
{
    return HasCodePointFile(c) && StandsAlone(c);
}

QString syntaxHint()
{
    return QStringLiteral("use %1, U+XXXX or U+XXXX-U+YYYY").arg(CharSetNames().join(QStringLiteral(", ")));
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A code point written U+ and hexadecimal digits, as many as the writer likes.
std::optional<char32_t> parseCodePoint(QStringView text, QString *error)
{
    const bool prefixed = text.startsWith(u"U+", Qt::CaseInsensitive);
    const QStringView digits = prefixed ? text.sliced(2) : QStringView();
    if (!prefixed || digits.isEmpty() ||
        std::any_of(digits.begin(), digits.end(), [](QChar c) { return hexDigit(c) < 0; })) {
        *error = QStringLiteral("bad code point \"%1\" in --chars: %2").arg(text, syntaxHint());
        return std::nullopt;
    }
    char32_t value = 0;
    for (const QChar digit : digits) {
        value = value * 16 + char32_t(hexDigit(digit));
        if (value > LastCodePoint) {
            *error = QStringLiteral("code point \"%1\" in --chars is past U+10FFFF").arg(text);
            return std::nullopt;
        }
    }
    return value;
}

std::optional<Range> parseItem(QStringView item, QString *error)
{
    if (!item.startsWith(u"U+", Qt::CaseInsensitive)) {
        *error = QStringLiteral("unknown character set \"%1\" in --chars: %2").arg(item, syntaxHint());
        return std::nullopt;
    }
    const QList<QStringView> ends = item.split(u'-');
    if (ends.size() > 2) {
        *error = QStringLiteral("bad range \"%1\" in --chars: %2").arg(item, syntaxHint());
        return std::nullopt;
    }
    const std::optional<char32_t> first = parseCodePoint(ends.front(), error);
    if (!first)
        return std::nullopt;
    const std::optional<char32_t> last = ends.size() == 2 ? parseCodePoint(ends.back(), error) : first;
    if (!last)
        return std::nullopt;
    if (*last < *first) {
        *error = QStringLiteral("range \"%1\" in --chars ends before it starts").arg(item);
        return std::nullopt;
    }
    return Range{*first, *last};
}

// U+FDD0 to U+FDEF and the last two code points of every plane: kept for a program's own use and
// never given to a character.
bool isNoncharacter(char32_t c)
{
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// "U+FDD0-U+FDEF, U+FFFE-U+FFFF", cut short past a few ranges.
QString rangesOf(const QList<char32_t> &sorted)
{
    constexpr int Shown = 4;
    QStringList ranges;
    int more = 0;
    for (qsizetype i = 0; i < sorted.size();) {
        qsizetype j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        if (ranges.size() < Shown)
            ranges.append(j == i ? CodePointName(sorted[i])
                                 : CodePointName(sorted[i]) + u'-' + CodePointName(sorted[j]));
        else
            ++more;
        i = j + 1;
    }
    if (more > 0)
        ranges.append(QStringLiteral("%1 more ranges").arg(more));
    return ranges.join(QStringLiteral(", "));
}

// What the user is told of the code points an item names that get no glyph: surrogates and
// noncharacters wherever they are named, any other reason only for a code point named alone (a
// range may well take in marks and gaps).
void warnOfLeftOut(Range range, QStringList *warnings)
{
    // Surrogates are halves of UTF-16 pairs, never characters.
    const char32_t first = std::max<char32_t>(range.first, 0xD800);
    const char32_t last = std::min<char32_t>(range.last, 0xDFFF);
    if (first <= last) {
        warnings->append(
            first == last
                ? QStringLiteral("%1 in --chars is a surrogate, no character: it gets no glyph")
                      .arg(CodePointName(first))
                : QStringLiteral("%1-%2 in --chars are surrogates, no characters: they get no glyph")
                      .arg(CodePointName(first), CodePointName(last)));
    }
    QList<char32_t> noncharacters;
    const auto addNoncharacters = [&](char32_t from, char32_t to) {
        for (char32_t c = std::max(from, range.first); c <= std::min(to, range.last); ++c)
            noncharacters.append(c);
    };
    addNoncharacters(0xFDD0, 0xFDEF);
    for (char32_t plane = 0; plane <= 0x10; ++plane)
        addNoncharacters(plane << 16 | 0xFFFE, plane << 16 | 0xFFFF);
    std::sort(noncharacters.begin(), noncharacters.end());
    if (noncharacters.size() == 1)
        warnings->append(QStringLiteral("%1 in --chars is a noncharacter, no character: it gets no glyph")
                             .arg(CodePointName(noncharacters.front())));
    else if (!noncharacters.isEmpty())
        warnings->append(QStringLiteral("%1 in --chars are noncharacters, no characters: they get no glyph")
                             .arg(rangesOf(noncharacters)));

    const char32_t c = range.first;
    if (range.first != range.last || (c >= 0xD800 && c <= 0xDFFF) || isNoncharacter(c) ||
        !HasCodePointFile(c) || StandsAlone(c))
        return;
    if (QChar::category(c) == QChar::Other_NotAssigned)
        warnings->append(QStringLiteral("%1 in --chars is not assigned to a character: it gets no glyph")
                             .arg(CodePointName(c)));
    else
        warnings->append(
            QStringLiteral("%1 in --chars is no character that fills a cell by itself (a control, "
                           "format or combining character, a space, or one NFC replaces): it gets no "
                           "glyph")
                .arg(CodePointName(c)));
}

QList<char32_t> sortedOnce(QSet<char32_t> characters)
{
    QList<char32_t> list(characters.begin(), characters.end());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

bool StandsAlone(char32_t c)
{
    if (c > LastCodePoint)
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return false;
    default:
        break;
    }
    const QString alone = QString::fromUcs4(&c, 1);
    return alone.normalized(QString::NormalizationForm_C) == alone;
}

QStringList CharSetNames()
{
    QStringList names;
    for (const NamedSet &set : NamedSets)
        names.append(set.name.toString());
    return names;
}

std::optional<QList<char32_t>> ParseCharList(QStringView list, QString *error, QStringList *warnings)
{
    QSet<char32_t> characters;
    const auto add = [&](Range range) {
        for (char32_t c = range.first; c <= range.last; ++c) {
            if (wanted(c))
                characters.insert(c);
        }
    };
    for (const QStringView piece : list.split(u',')) {
        const QStringView item = piece.trimmed();
        if (item.isEmpty()) {
            *error = QStringLiteral("empty item in --chars \"%1\"").arg(list);
            return std::nullopt;
        }
        const auto named = std::find_if(std::begin(NamedSets), std::end(NamedSets), [&](const NamedSet &set) {
            return item.compare(set.name, Qt::CaseInsensitive) == 0;
        });
        if (named != std::end(NamedSets)) {
            std::for_each(named->begin, named->end, add);
            continue;
        }
        const std::optional<Range> range = parseItem(item, error);
        if (!range)
            return std::nullopt;
        if (warnings)
            warnOfLeftOut(*range, warnings);
        add(*range);
    }
    return sortedOnce(characters);
}

QList<char32_t> CharactersOfText(const QString &text)
{
    QSet<char32_t> characters;
    for (const char32_t c : text.normalized(QString::NormalizationForm_C).toUcs4()) {
        if (wanted(c))
            characters.insert(c);
    }
    return sortedOnce(characters);
}
