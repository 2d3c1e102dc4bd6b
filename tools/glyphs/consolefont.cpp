// SPDX-License-Identifier: MIT
#include "glyphs/consolefont.h"

#include "glyphs/charset.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <map>

namespace {

// Turns the bytes of a PSF console font or a .hex text font into a BitmapFont keyed by character.
// For PSF, psfLayout checks the header and brings both versions down to one layout, psfTable tells
// which characters a glyph serves, and cellGlyph unpacks its bits to one byte a pixel. For .hex,
// hexLine handles a whole line and keeps a running pixel count. Both paths end in standOnBaseline,
// which has to come last because it finds the baseline from the ink of the finished glyphs.
constexpr quint8 Psf1Magic[] = {0x36, 0x04};
constexpr quint8 Psf2Magic[] = {0x72, 0xb5, 0x4a, 0x86};
constexpr int Psf1HasTable = 0x02;
constexpr int Psf1HasSequences = 0x04;
constexpr int Psf1Has512 = 0x01;
constexpr quint32 Psf2HasTable = 0x01;
constexpr int Psf2HeaderSize = 32;
// Console fonts hold 256 or 512 glyphs; a PSF 2 may hold more, but not more than Unicode has.
constexpr quint32 PsfGlyphs = 0x110000;

// The length is tested first, so that bytes shorter than the magic are not read past their end.
// The comparison is unsigned, since 0xb5 held in a signed char would be negative and match
// nothing.
bool startsWith(QByteArrayView bytes, const quint8 *magic, qsizetype size)
{
    return bytes.size() >= size &&
           std::equal(magic, magic + size, reinterpret_cast<const quint8 *>(bytes.data()));
}

// The row just above which capitals and digits stand, from the top: the most common lowest row of
// their ink. Nothing when the font has none of them.
std::optional<int> baselineRow(const BitmapFont &font)
{
    // Kept in ascending order of rows, so that on a tie max_element, which returns the first of
    // equals, picks the row nearer the top.
    std::map<int, int> votes;
    const auto vote = [&](char32_t c) {
        const auto glyph = font.glyphs.constFind(c);
        if (glyph == font.glyphs.cend())
            return;
        for (int y = glyph->height - 1; y >= 0; --y) {
            for (int x = 0; x < glyph->width; ++x) {
                if (glyph->ink(x, y)) {
                    ++votes[y];
                    return;
                }
            }
        }
    };
    for (char32_t c = U'A'; c <= U'Z'; ++c)
        vote(c);
    for (char32_t c = U'0'; c <= U'9'; ++c)
        vote(c);
    if (votes.empty())
        return std::nullopt;
    return std::max_element(votes.begin(), votes.end(),
                            [](const auto &a, const auto &b) { return a.second < b.second; })
        ->first;
}

// Glyphs of a fixed-cell font stand on the baseline its capitals show.
void standOnBaseline(BitmapFont &font, int height)
{
    // The rows under the baseline: in a cell 16 high whose capitals end in row 11, below is 16 - 1
    // - 11 = 4, which gives ascent 12, descent 4 and bottom -4. A font without capitals or digits
    // falls back to its last row, so below is 0.
    const int below = height - 1 - baselineRow(font).value_or(height - 1);
    font.ascent = height - below;
    font.descent = below;
    for (BitmapGlyph &glyph : font.glyphs)
        glyph.bottom = -below;
}

// Rows start on a byte boundary, with the leftmost pixel in the highest bit. At width 12 a row
// takes (12 + 7) / 8 = 2 bytes, and pixel 9 is bit 7 - 1 = 6 of the second; the 4 bits left over
// are skipped. bits must hold rowBytes * height bytes, which psfLayout has checked for PSF glyphs.
BitmapGlyph cellGlyph(const quint8 *bits, int width, int height)
{
    BitmapGlyph glyph;
    glyph.width = width;
    glyph.height = height;
    glyph.advance = width;
    glyph.pixels = QByteArray(width * height, '\0');
    char *pixels = glyph.pixels.data();
    const int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = char(bits[y * rowBytes + x / 8] >> (7 - x % 8) & 1);
    }
    return glyph;
}

// Surrogates and values past U+10FFFF are no characters and must not become keys of the font.
bool usable(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// What either PSF header comes down to; after this, psf2 matters only for how the Unicode table is
// encoded.
struct PsfLayout
{
    quint32 glyphs = 0;
    quint32 width = 0;
    quint32 height = 0;
    quint32 glyphBytes = 0;
    quint64 offset = 0; // of the first glyph
    bool table = false;
    bool psf2 = false;
};

// Checks the header's claims against each other and against the bytes there are, as the later
// steps index by these numbers without testing them again. Bytes without the PSF 2 magic are taken
// for PSF 1, so IsPsf is to be asked first.
std::optional<PsfLayout> psfLayout(QByteArrayView bytes, QString *why)
{
    PsfLayout layout;
    if (startsWith(bytes, Psf2Magic, 4)) {
        if (bytes.size() < Psf2HeaderSize) {
            *why = QStringLiteral("is cut short in its header");
            return std::nullopt;
        }
        const auto field = [&](int i) { return qFromLittleEndian<quint32>(bytes.data() + 4 * i); };
        const quint32 headerSize = field(2);
        layout.psf2 = true;
        layout.table = field(3) & Psf2HasTable;
        layout.glyphs = field(4);
        layout.glyphBytes = field(5);
        layout.height = field(6);
        layout.width = field(7);
        layout.offset = headerSize;
        if (field(1) != 0 || headerSize < Psf2HeaderSize) {
            *why = QStringLiteral("has a PSF 2 header of an unknown version or size");
            return std::nullopt;
        }
    } else {
        if (bytes.size() < 4) {
            *why = QStringLiteral("is cut short in its header");
            return std::nullopt;
        }
        const int mode = quint8(bytes[2]);
        layout.glyphs = mode & Psf1Has512 ? 512 : 256;
        layout.table = mode & (Psf1HasTable | Psf1HasSequences);
        layout.width = 8;
        layout.height = quint8(bytes[3]);
        layout.glyphBytes = layout.height;
        layout.offset = 4;
    }
    if (layout.width < 1 || layout.height < 1 || layout.width > quint32(FontLimits::GlyphSide) ||
        layout.height > quint32(FontLimits::GlyphSide)) {
        *why = QStringLiteral("claims glyphs of %1x%2 pixels").arg(layout.width).arg(layout.height);
        return std::nullopt;
    }
    // A 12x24 glyph takes 24 * 2 = 48 bytes; with any other figure the glyph starts and the row
    // steps in cellGlyph would not agree.
    if (layout.glyphBytes != layout.height * ((layout.width + 7) / 8)) {
        *why = QStringLiteral("claims %1 bytes a glyph, which %2x%3 pixels do not take")
                   .arg(layout.glyphBytes)
                   .arg(layout.width)
                   .arg(layout.height);
        return std::nullopt;
    }
    if (layout.glyphs < 1 || layout.glyphs > PsfGlyphs) {
        *why = QStringLiteral("claims %1 glyphs").arg(layout.glyphs);
        return std::nullopt;
    }
    // Summed in 64 bits, since a sum of 32-bit header values could wrap round and pass.
    if (layout.offset + quint64(layout.glyphs) * layout.glyphBytes > quint64(bytes.size())) {
        *why = QStringLiteral("is shorter than the %1 glyphs it claims").arg(layout.glyphs);
        return std::nullopt;
    }
    return layout;
}

// The characters of each glyph from the Unicode table after the glyphs; sequences (a letter and
// its combining marks) are left out, as a cell shows one character. Nothing if the table is cut
// short or holds no valid characters.
std::optional<std::vector<std::vector<char32_t>>> psfTable(QByteArrayView table, const PsfLayout &layout)
{
    std::vector<std::vector<char32_t>> characters(layout.glyphs);
    qsizetype at = 0;
    for (quint32 glyph = 0; glyph < layout.glyphs; ++glyph) {
        // Once a sequence starts, all that follows up to the glyph's end mark belongs to
        // sequences, so the flag is reset only for the next glyph. In PSF 2 the bytes 41 FE 41 CC
        // 81 FF map the glyph to U+0041 alone; the second 41 and U+0301 are passed over.
        bool inSequence = false;
        for (;;) {
            if (layout.psf2) {
                if (at >= table.size())
                    return std::nullopt;
                const quint8 lead = quint8(table[at]);
                // 0xFF and 0xFE do not occur in UTF-8, so they can mark ends and sequences. They
                // must be tested before the length is worked out, which would take them for leads
                // of 4 bytes.
                if (lead == 0xFF) {
                    ++at;
                    break;
                }
                if (lead == 0xFE) {
                    inSequence = true;
                    ++at;
                    continue;
                }
                // A continuation byte (0x80 to 0xBF) cannot start an entry and gives 0. Leads that
                // get a length here but are not valid UTF-8 are left for the decoder to refuse.
                const int length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 0;
                if (length == 0 || at + length > table.size())
                    return std::nullopt;
                // Each entry is decoded on its own: at the start of one, U+FEFF is a character the
                // table maps, not a byte-order mark to drop.
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
                const QString one = utf8(table.sliced(at, length));
                const QList<uint> points = one.toUcs4();
                if (utf8.hasError() || points.size() != 1)
                    return std::nullopt;
                at += length;
                if (!inSequence && usable(points.front()))
                    characters[glyph].push_back(points.front());
            } else {
                if (at + 2 > table.size())
                    return std::nullopt;
                // PSF 1 entries are single 16-bit units. usable drops surrogates, so such a table
                // maps no character past U+FFFF.
                const char16_t unit = qFromLittleEndian<quint16>(table.data() + at);
                at += 2;
                if (unit == 0xFFFF)
                    break;
                if (unit == 0xFFFE)
                    inSequence = true;
                else if (!inSequence && usable(unit))
                    characters[glyph].push_back(unit);
            }
        }
    }
    return characters;
}

constexpr int HexRows = 16;

// One line of a .hex file into font, its pixels added to *pixels; false when it is not one.
bool hexLine(QByteArrayView line, BitmapFont &font, qint64 *total)
{
    // A missing colon gives -1 and fails the same test. Six digits at most cannot overflow c, and
    // usable refuses what lies above U+10FFFF.
    const qsizetype colon = line.indexOf(':');
    if (colon < 4 || colon > 6)
        return false;
    char32_t c = 0;
    for (qsizetype i = 0; i < colon; ++i) {
        const int digit = HexDigitValue(line[i]);
        if (digit < 0)
            return false;
        c = c * 16 + char32_t(digit);
    }
    const QByteArrayView bits = line.sliced(colon + 1);
    // With 16 rows, 32 digits make 2 a row and a width of 8, and 64 make 4 a row and a width of
    // 16. No digits at all gives 0, which is refused.
    const qsizetype digitsPerRow = bits.size() / HexRows;
    if (bits.size() % HexRows != 0 ||
        (digitsPerRow != 2 && digitsPerRow != 4 && digitsPerRow != 6 && digitsPerRow != 8) || !usable(c))
        return false;
    BitmapGlyph glyph;
    glyph.width = int(digitsPerRow * 4);
    glyph.height = HexRows;
    glyph.advance = glyph.width;
    glyph.pixels = QByteArray(glyph.width * glyph.height, '\0');
    char *pixels = glyph.pixels.data();
    for (qsizetype i = 0; i < bits.size(); ++i) {
        const int digit = HexDigitValue(bits[i]);
        if (digit < 0)
            return false;
        // Rows are whole digits without padding, so digit i starts at pixel i * 4 of the entire
        // glyph: at width 8, digit 2 starts at pixel 8, the first of row 1.
        for (int b = 0; b < 4; ++b)
            pixels[i * 4 + b] = char(digit >> (3 - b) & 1);
    }
    // A character given twice keeps its first glyph, as the first font of a chain wins.
    if (!font.glyphs.contains(c)) {
        *total += glyph.pixels.size();
        font.glyphs.insert(c, std::move(glyph));
    }
    return true;
}

} // namespace

bool IsPsf(QByteArrayView bytes)
{
    return startsWith(bytes, Psf1Magic, 2) || startsWith(bytes, Psf2Magic, 4);
}

std::optional<BitmapFont> ReadPsfFont(QByteArrayView bytes, const QString &name, QString *error)
{
    QString why;
    const std::optional<PsfLayout> layout = psfLayout(bytes, &why);
    if (!layout) {
        *error = name + u' ' + why;
        return std::nullopt;
    }
    // psfLayout has shown that the glyphs end within bytes, so the slice below is in range. A font
    // that claims a table but ends here gives an empty slice, which psfTable refuses.
    const quint64 tableStart = layout->offset + quint64(layout->glyphs) * layout->glyphBytes;
    std::vector<std::vector<char32_t>> characters(layout->glyphs);
    if (layout->table) {
        const auto table = psfTable(bytes.sliced(qsizetype(tableStart)), *layout);
        if (!table) {
            *error = name + QStringLiteral(" has a Unicode table that is cut short or damaged");
            return std::nullopt;
        }
        characters = *table;
    } else {
        for (char32_t c = 0x20; c <= 0x7E && c < layout->glyphs; ++c)
            characters[c].push_back(c);
    }

    // What the table maps is bounded before any glyph is laid out; a glyph is made once and shared
    // by all its characters.
    qint64 mapped = 0;
    // Counted by character and not by glyph, even where pixels are shared: 300 characters at 8x16
    // count as 38400 pixels.
    for (const std::vector<char32_t> &glyphCharacters : characters)
        mapped += qint64(glyphCharacters.size());
    if (const qint64 pixels = mapped * layout->width * layout->height; pixels > FontLimits::MappedPixels) {
        *error = name + u' ' + TooManyPixels(mapped, pixels);
        return std::nullopt;
    }
    BitmapFont font;
    const auto *data = reinterpret_cast<const quint8 *>(bytes.data());
    for (quint32 i = 0; i < layout->glyphs; ++i) {
        if (characters[i].empty())
            continue;
        const BitmapGlyph glyph = cellGlyph(data + layout->offset + quint64(i) * layout->glyphBytes,
                                            int(layout->width), int(layout->height));
        // A character that several glyphs claim goes to the lowest-numbered of them.
        for (const char32_t c : characters[i]) {
            if (!font.glyphs.contains(c))
                font.glyphs.insert(c, glyph);
        }
    }
    if (font.glyphs.isEmpty()) {
        *error = name + QStringLiteral(" maps no glyph to a character");
        return std::nullopt;
    }
    standOnBaseline(font, int(layout->height));
    return font;
}

std::optional<BitmapFont> ReadHexFont(QByteArrayView bytes, const QString &name, QString *error)
{
    BitmapFont font;
    qsizetype at = 0;
    int lineNumber = 0;
    qint64 pixels = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(at, end - at);
        at = end + 1;
        // Blank lines and remarks are counted too, so that the number in an error is the line's
        // place in the file.
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (!hexLine(line, font, &pixels)) {
            *error =
                name +
                QStringLiteral(" line %1 is not a code point and its rows in hexadecimal").arg(lineNumber);
            return std::nullopt;
        }
        // Tested after each line, so the font passes the limit by one glyph at most before reading
        // stops.
        if (pixels > FontLimits::MappedPixels) {
            *error = name + u' ' + TooManyPixels(font.glyphs.size(), pixels);
            return std::nullopt;
        }
    }
    if (font.glyphs.isEmpty()) {
        *error = name + QStringLiteral(" holds no glyphs");
        return std::nullopt;
    }
    standOnBaseline(font, HexRows);
    return font;
}
