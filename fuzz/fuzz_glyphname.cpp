// Glyph naming for any UTF-16 input. The input is read as little-endian UTF-16 units; each unit
// alone and each adjacent pair of units is named. Every answer must be nothing or one of the 94
// files of a complete picture folder, and a single unit must get exactly the file the naming
// rules give it. Every one of the 65536 units is also checked once at start-up.

#include "banner/glyphname.h"

#include <QChar>
#include <QSet>
#include <QString>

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
    return 0;
}
