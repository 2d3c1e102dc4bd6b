// SPDX-License-Identifier: MIT
#include "banner/glyphname.h"

namespace {

// Punctuation with a glyph of its own (besides letters and digits).
constexpr QStringView RecognisedPunctuation = u"!$,.?\"+-*=():^#@%&_|\\/[]{};><~'";
// Punctuation whose file is named by the character itself.
constexpr QStringView SelfNamedPunctuation = u"!$,+-=()^#@%&_[]{};~'";

struct NamedGlyph
{
    char16_t ch;
    QStringView file;
};

// Characters that cannot stand in a file name.
constexpr NamedGlyph NamedGlyphs[] = {
    {u'.', u"period.bmp"}, {u'?', u"question.bmp"}, {u'"', u"quote.bmp"},     {u'*', u"star.bmp"},
    {u':', u"colon.bmp"},  {u'|', u"pipe.bmp"},     {u'\\', u"backslsh.bmp"}, {u'/', u"frwdslsh.bmp"},
    {u'>', u"gt.bmp"},     {u'<', u"lt.bmp"},
};

// The three range tests are ASCII only, where QChar's own tests would also accept letters such as
// é, for which the folder has no named glyph.
bool isAsciiLower(char16_t c)
{
    return c >= u'a' && c <= u'z';
}
bool isAsciiUpper(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}
bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

QString withExtension(QStringView prefix, QChar ch)
{
    QString name;
    // Five more units: the character itself and the four of ".bmp".
    name.reserve(prefix.size() + 5);
    name.append(prefix).append(ch).append(u".bmp");
    return name;
}

// Expects a character already lowercased, so there is no test for capitals: 'K' arrives as 'k'.
// KELVIN SIGN (U+212A) lowercases to 'k' too and passes here.
bool isRecognised(char16_t lower)
{
    return isAsciiLower(lower) || isAsciiDigit(lower) || RecognisedPunctuation.contains(QChar(lower));
}

struct GlyphFile
{
    char16_t ch;
    QString name;
};

// The files of a complete folder in the order GlyphFileNames gives them, each with its character.
const QList<GlyphFile> &glyphFiles()
{
    // Built once, at the first call, and shared by every later one, so the returned reference
    // stays valid.
    static const QList<GlyphFile> files = [] {
        QList<GlyphFile> all{{u' ', BlankGlyph.toString()}};
        for (char16_t c = u'a'; c <= u'z'; ++c)
            all.append({c, withExtension(u"_", QChar(c))});
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            all.append({c, withExtension(u"", QChar(c))});
        for (char16_t c = u'0'; c <= u'9'; ++c)
            all.append({c, withExtension(u"", QChar(c))});
        for (const QChar c : SelfNamedPunctuation)
            all.append({c.unicode(), withExtension(u"", c)});
        for (const NamedGlyph &named : NamedGlyphs)
            all.append({named.ch, named.file.toString()});
        return all;
    }();
    return files;
}

} // namespace

std::optional<QString> GlyphFileName(QStringView ch)
{
    // Empty text, as past the end of a string, and a surrogate pair both end here.
    if (ch.size() != 1)
        return BlankGlyph.toString();
    const char16_t c = ch.front().unicode();
    if (!isRecognised(QChar::toLower(c)))
        return BlankGlyph.toString();
    // The underscore keeps 'a' ("_a.bmp") apart from 'A' ("A.bmp") where file names ignore case.
    if (isAsciiLower(c))
        return withExtension(u"_", ch.front());
    // From here on the character itself is tested, not its lowercase form.
    if (isAsciiUpper(c) || isAsciiDigit(c) || SelfNamedPunctuation.contains(QChar(c)))
        return withExtension(u"", ch.front());
    for (const NamedGlyph &named : NamedGlyphs) {
        if (named.ch == c)
            return named.file.toString();
    }
    // Each recognised punctuation mark is in one of the two tables, so only a character like
    // U+212A, recognised as 'k' but no ASCII letter itself, gets this far.
    return std::nullopt;
}

QStringList GlyphFileNames()
{
    QStringList names;
    names.reserve(glyphFiles().size());
    for (const GlyphFile &file : glyphFiles())
        names.append(file.name);
    return names;
}

std::optional<char16_t> GlyphFileCharacter(QStringView fileName)
{
    for (const GlyphFile &file : glyphFiles()) {
        // Case counts: "A.bmp" gives 'A', while "a.bmp" matches nothing.
        if (file.name == fileName)
            return file.ch;
    }
    return std::nullopt;
}

QString CodePointName(char32_t c)
{
    return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

QString CodePointFileName(char32_t c)
{
    return CodePointName(c) + QStringLiteral(".bmp");
}

GlyphFiles GlyphFilesOf(char32_t c)
{
    // Not QString::fromUcs4, which would take U+FEFF for a byte-order mark and drop it.
    const auto units = QChar::fromUcs4(c);
    // GlyphFileName takes one UTF-16 unit; a character beyond that is one it does not name.
    GlyphFiles files{{}, units.size() == 1 ? GlyphFileName(units) : BlankGlyph.toString()};
    // The space is the blank glyph itself.
    if (c != U' ' && (!files.named || *files.named == BlankGlyph))
        files.codePoint = CodePointFileName(c);
    return files;
}
