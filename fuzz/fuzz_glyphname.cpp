// SPDX-License-Identifier: MIT
// Glyph naming for any UTF-16 input. The input is read as little-endian UTF-16 units; each unit
// alone and each adjacent pair of units is named. Every answer must be nothing or one of the 94
// files of a complete picture folder, and a single unit must get exactly the file the naming
// rules give it. Every one of the 65536 units is also checked once at start-up.
//
// The same input read as code points goes through the banner's drawing: each character must load
// one of the 94 files, its own code-point file ("U+00E9.bmp") and then the blank glyph when that
// is missing, or nothing at all.

#include "banner/banner.h"
#include "banner/glyphname.h"

#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace {

[[noreturn]] void fail(const char *what, char16_t unit)
{
    std::fprintf(stderr, "glyph naming: %s (unit U+%04X)\n", what, unsigned(unit));
    __builtin_trap();
}

// Characters with a glyph, as the folder's files are made: lowercase letters get an underscore,
// capitals, digits and these punctuation characters are named by themselves, and the rest of the
// recognised punctuation has a name of its own.
constexpr char SelfNamed[] = "!$,+-=()^#@%&_[]{};~'";
struct Named
{
    char ch;
    const char *file;
};
constexpr Named NamedFiles[] = {
    {'.', "period.bmp"}, {'?', "question.bmp"},  {'"', "quote.bmp"},    {'*', "star.bmp"}, {':', "colon.bmp"},
    {'|', "pipe.bmp"},   {'\\', "backslsh.bmp"}, {'/', "frwdslsh.bmp"}, {'>', "gt.bmp"},   {'<', "lt.bmp"}};

// The file of a character that has one of its own, or nothing.
std::optional<QString> ownFile(char32_t c)
{
    if (c > 0x7f)
        return std::nullopt;
    const char a = char(c);
    if (a >= 'a' && a <= 'z')
        return QStringLiteral("_") + QChar(QLatin1Char(a)) + QStringLiteral(".bmp");
    bool self = (a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9');
    for (const char *p = SelfNamed; *p && !self; ++p)
        self = *p == a;
    if (self)
        return QString(QChar(QLatin1Char(a))) + QStringLiteral(".bmp");
    for (const Named &named : NamedFiles) {
        if (named.ch == a)
            return QString::fromLatin1(named.file);
    }
    return std::nullopt;
}

const QSet<QString> &folderFiles()
{
    static const QSet<QString> files = [] {
        QSet<QString> all{QStringLiteral("space.bmp")};
        for (char32_t c = 0; c < 0x80; ++c) {
            if (std::optional<QString> file = ownFile(c))
                all.insert(*file);
        }
        return all;
    }();
    return files;
}

void checkAnswer(const std::optional<QString> &file, char16_t unit)
{
    if (file && !folderFiles().contains(*file))
        fail("a file name outside the picture folder", unit);
}

void checkUnit(char16_t unit)
{
    const QChar ch(unit);
    const std::optional<QString> file = GlyphFileName(QStringView(&ch, 1));
    checkAnswer(file, unit);
    std::optional<QString> expected = ownFile(unit);
    // Without a file of its own, a character still counts as recognised when its lowercase form
    // has one (KELVIN SIGN is a k); such a character gets no glyph, every other one the blank.
    if (!expected && !ownFile(QChar::toLower(char32_t(unit))))
        expected = QStringLiteral("space.bmp");
    if (file != expected)
        fail("not the file the naming rules give", unit);
}

// Records the files the banner loads; every code-point file is missing, as in a folder of the 94.
class LoadRecorder : public CellRow
{
public:
    bool setCellPicture(int, const QString &path) override
    {
        loads.append(path);
        return !path.startsWith(QStringLiteral("/f/U+"));
    }
    QStringList loads;
};

// The code point a code-point file name stands for, when the name is well formed: "U+", at least
// four upper-case hex digits and no more leading zeros than that, ".bmp".
std::optional<char32_t> codePointOf(QStringView file)
{
    if (!file.startsWith(u"U+") || !file.endsWith(u".bmp"))
        return std::nullopt;
    const QStringView hex = file.sliced(2, file.size() - 6);
    if (hex.size() < 4 || hex.size() > 6 || (hex.size() > 4 && hex.front() == u'0'))
        return std::nullopt;
    for (const QChar d : hex) {
        if (!((d >= u'0' && d <= u'9') || (d >= u'A' && d <= u'F')))
            return std::nullopt;
    }
    return char32_t(hex.toUInt(nullptr, 16));
}

void checkDrawing(const QList<char32_t> &characters)
{
    BannerState state;
    for (const char32_t c : characters)
        state.vantreltext += QChar::fromUcs4(c);
    LoadRecorder row;
    Banner banner(
        state, row, [] { return QStringLiteral("/f/"); }, [] { return true; });
    for (qsizetype j = 0; j < characters.size() && j < 32000; ++j) {
        const char32_t c = characters[j];
        row.loads.clear();
        banner.ShowChar(1, std::int16_t(j + 1));
        QStringList files;
        for (const QString &load : std::as_const(row.loads)) {
            if (!load.startsWith(QStringLiteral("/f/")))
                fail("a picture from outside the picture folder", char16_t(c));
            files.append(load.mid(3));
        }
        const std::optional<char32_t> byCodePoint =
            files.isEmpty() ? std::nullopt : codePointOf(files.front());
        if (byCodePoint) {
            if (*byCodePoint != c)
                fail("the code-point file of another character", char16_t(c));
            if (c == U' ' || (c < 0x80 && ownFile(c)))
                fail("a code-point file for a character with a name of its own", char16_t(c));
            // Missing here, so the character falls back to the blank, or to nothing at all.
            files.removeFirst();
            if (files.size() > 1 || (files.size() == 1 && files.front() != QStringLiteral("space.bmp")))
                fail("not the blank after a missing code-point file", char16_t(c));
        } else if (files.size() != 1 || !folderFiles().contains(files.front())) {
            fail("neither one of the 94 files nor a code-point file", char16_t(c));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (folderFiles().size() != 94) {
        std::fprintf(stderr, "the reference folder has %d files, not 94\n", int(folderFiles().size()));
        __builtin_trap();
    }
    if (GlyphFileName(QStringView()) != QStringLiteral("space.bmp"))
        fail("the empty string is not the blank", 0);
    for (unsigned unit = 0; unit <= 0xffff; ++unit)
        checkUnit(char16_t(unit));
    // Every character of the Basic Multilingual Plane and a spread of those beyond, drawn.
    QList<char32_t> characters;
    for (char32_t c = 0; c <= 0x10ffff; c += c < 0x10000 ? 1 : 61) {
        if (c < 0xd800 || c > 0xdfff)
            characters.append(c);
        if (characters.size() == 30000) {
            checkDrawing(characters);
            characters.clear();
        }
    }
    checkDrawing(characters);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::size_t count = size / 2;
    QString units(qsizetype(count), Qt::Uninitialized);
    for (std::size_t i = 0; i < count; ++i)
        units[qsizetype(i)] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    for (qsizetype i = 0; i < units.size(); ++i) {
        checkUnit(units.at(i).unicode());
        if (i + 1 < units.size())
            checkAnswer(GlyphFileName(QStringView(units).sliced(i, 2)), units.at(i).unicode());
    }
    // The bytes again as code points, four to one, within Unicode and without surrogates.
    QList<char32_t> characters;
    for (std::size_t i = 0; i + 4 <= size && characters.size() < 256; i += 4) {
        const char32_t c =
            char32_t(data[i] | data[i + 1] << 8 | data[i + 2] << 16 | (data[i + 3] & 0x0f) << 24) % 0x110000;
        if (c < 0xd800 || c > 0xdfff)
            characters.append(c);
    }
    checkDrawing(characters);
    return 0;
}
