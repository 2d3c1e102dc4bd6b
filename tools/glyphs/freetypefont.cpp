// SPDX-License-Identifier: MIT
#include "glyphs/freetypefont.h"

#include "banner/glyphname.h"
#include "glyphs/legacyencoding.h"

#include <ft2build.h>
#include <functional>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_FONT_FORMATS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

namespace {

// One FreeType library and face, let go of together.
class Face
{
public:
    Face() = default;
    // A copy would hold the same two handles, and both destructors would release them.
    Face(const Face &) = delete;
    Face &operator=(const Face &) = delete;
    ~Face()
    {
        // The face goes before its library, since FT_Done_FreeType also destroys the faces still
        // open in it. The null checks cover a read that ended before the library or the face was
        // opened.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Decides where the font's words and metrics come from: BDF properties when true, the sfnt name
// table and Unicode character map when false.
bool isBdfOrPcf(FT_Face face)
{
    const char *format = FT_Get_Font_Format(face);
    return format && (qstrcmp(format, "BDF") == 0 || qstrcmp(format, "PCF") == 0);
}

// A font's own words put into one of this tool's lines: a PCF's strings may hold any byte, and a
// line break or control character there would split or garble the line.
QString oneLine(const QString &text)
{
    // Control characters become spaces first, then runs of spaces shrink to one: "Foo", a line
    // break, a tab and "Bar" come out as "Foo Bar".
    QString line = text;
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return line.simplified();
}

QString bdfString(FT_Face face, const char *property)
{
    BDF_PropertyRec value;
    // The value is looked at only once the call has succeeded (zero means success). A property
    // that is absent, of another type or null gives an empty string, which noticesOf passes over.
    if (FT_Get_BDF_Property(face, property, &value) || value.type != BDF_PROPERTY_TYPE_ATOM || !value.u.atom)
        return QString();
    return QString::fromLatin1(value.u.atom).trimmed();
}

// Nothing for a property that is absent or no usable number, so that the caller can fall back on
// FreeType's own metrics.
std::optional<int> bdfInteger(FT_Face face, const char *property)
{
    BDF_PropertyRec value;
    if (FT_Get_BDF_Property(face, property, &value))
        return std::nullopt;
    if (value.type == BDF_PROPERTY_TYPE_INTEGER)
        return int(value.u.integer);
    // A cardinal is unsigned, so it is compared before it is narrowed: 4294967295 is turned down
    // here instead of becoming -1 as an int.
    if (value.type == BDF_PROPERTY_TYPE_CARDINAL && value.u.cardinal <= FT_UInt32(FontLimits::GlyphSide))
        return int(value.u.cardinal);
    return std::nullopt;
}

// A name-table string: UTF-16 big-endian on the Windows and Unicode platforms, else 8-bit.
QString sfntString(const FT_SfntName &name)
{
    if (name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
        QString text;
        // Two bytes make one UTF-16 unit, high byte first: 0x00 0x41 is "A". The i + 1 in the
        // condition drops an odd last byte and keeps the read inside the string.
        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2)
            text.append(QChar(char16_t(name.string[i] << 8 | name.string[i + 1])));
        return text.trimmed();
    }
    // The name's bytes come with a length and no terminating zero, so the length has to be passed
    // along.
    return QString::fromLatin1(reinterpret_cast<const char *>(name.string), qsizetype(name.string_len))
        .trimmed();
}

QStringList noticesOf(FT_Face face)
{
    QStringList notices;
    if (isBdfOrPcf(face)) {
        for (const char *property : {"COPYRIGHT", "NOTICE"}) {
            const QString text = bdfString(face, property);
            // Fonts may repeat one text under both properties; it is listed once.
            if (!text.isEmpty() && !notices.contains(text))
                notices.append(text);
        }
        return notices;
    }
    // Copyright, licence and licence address, each once, preferring the Windows platform's entry.
    for (const FT_UShort id : {TT_NAME_ID_COPYRIGHT, TT_NAME_ID_LICENSE, TT_NAME_ID_LICENSE_URL}) {
        QString found;
        const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
        for (FT_UInt i = 0; i < count; ++i) {
            FT_SfntName name;
            if (FT_Get_Sfnt_Name(face, i, &name) || name.name_id != id)
                continue;
            // The first entry with text stands until a Microsoft one comes along, which replaces
            // whatever was found, an earlier Microsoft entry included.
            if (found.isEmpty() || name.platform_id == TT_PLATFORM_MICROSOFT)
                found = sfntString(name);
        }
        if (!found.isEmpty() && !notices.contains(found))
            notices.append(found);
    }
    return notices;
}

// The tallest size whose line fits the request, else the smallest.
int chooseSize(FT_Face face, const FontRequest &request)
{
    // Stays -1 until some size fits. With heights 8, 16 and 24, a request for 20 picks 16, and a
    // request for 6 falls back to 8. Of equal heights the first is kept. The face must have at
    // least one size, which the caller checks beforehand.
    int best = -1;
    int smallest = 0;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        const int height = face->available_sizes[i].height;
        if (height < face->available_sizes[smallest].height)
            smallest = i;
        if (height <= request.lineHeight && (best < 0 || height > face->available_sizes[best].height))
            best = i;
    }
    return best >= 0 ? best : smallest;
}

// Ink at one pixel of a FreeType bitmap, for the depths bitmap fonts come in.
std::optional<std::function<bool(const FT_Bitmap &, int, int)>> pixelReader(const FT_Bitmap &bitmap)
{
    // Rows lie pitch bytes apart, which can be more than the pixels need, so a row is found by the
    // pitch and not by the width.
    const auto row = [](const FT_Bitmap &b, int y) { return b.buffer + std::ptrdiff_t(y) * b.pitch; };
    // The depth is looked at once per glyph and the function returned then reads single pixels. It
    // checks no bounds: the caller must first make sure that the buffer holds the rows and that x
    // and y lie inside.
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
        return [row](const FT_Bitmap &b, int x, int y) { return (row(b, y)[x / 8] >> (7 - x % 8) & 1) != 0; };
    case FT_PIXEL_MODE_GRAY2:
        return [row](const FT_Bitmap &b, int x, int y) {
            // Four pixels to a byte: x = 5 is in byte 1, shifted down by 4. Of the levels 0 to 3,
            // the upper half counts as ink; the deeper modes split their range the same way.
            return (row(b, y)[x / 4] >> (6 - 2 * (x % 4)) & 3) >= 2;
        };
    case FT_PIXEL_MODE_GRAY4:
        return [row](const FT_Bitmap &b, int x, int y) {
            return (row(b, y)[x / 2] >> (4 - 4 * (x % 2)) & 15) >= 8;
        };
    case FT_PIXEL_MODE_GRAY:
        return [row](const FT_Bitmap &b, int x, int y) { return row(b, y)[x] >= 128; };
    default:
        return std::nullopt;
    }
}

// Both ends are allowed, and negative values too, since a bearing or a descent may lie on either
// side of zero.
bool withinLimits(int value)
{
    return value >= -FontLimits::GlyphSide && value <= FontLimits::GlyphSide;
}

// FreeType reads a BDF leniently: rows past a glyph's box are dropped, and a count of glyphs is
// believed. What it would read past is refused here first: a glyph whose bitmap has rows or ink
// outside its BBX, a box or count past the limits, a glyph cut short. The reason, or nothing.
std::optional<QString> bdfProblem(QByteArrayView bytes)
{
    // The name of the glyph being read, kept for the messages.
    QByteArray glyph;
    int width = 0;
    // -1 means that the current glyph has had no BBX yet; BITMAP is refused while it is so.
    int height = -1;
    int rows = -1; // rows of BITMAP read; -1 outside one
    bool inGlyph = false;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        // The last line may lack its line break; it then runs to the end of the bytes.
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = bytes.sliced(at, end - at).trimmed();
        at = end + 1;
        if (rows >= 0) {
            if (line == "ENDCHAR") {
                // Surplus rows are counted as well, so this catches too many rows as well as too
                // few, and the message gives the real number.
                if (rows != height)
                    return QStringLiteral("has %1 bitmap rows for glyph %2, whose box is %3 high")
                        .arg(rows)
                        .arg(QString::fromLatin1(glyph))
                        .arg(height);
                rows = -1;
                inGlyph = false;
                continue;
            }
            // A row past the box is counted but not examined; the glyph is refused at its ENDCHAR.
            if (++rows > height)
                continue;
            // Each row is whole bytes; ink beyond the box's width is ink outside the box.
            const qsizetype digits = (width + 7) / 8 * 2;
            // A box 10 wide takes 2 bytes, so at least 4 digits. A longer row passes if its
            // further digits are zero.
            if (line.size() < digits)
                return QStringLiteral("has a bitmap row too short for glyph %1")
                    .arg(QString::fromLatin1(glyph));
            for (qsizetype i = 0; i < line.size(); ++i) {
                const int digit = HexDigitValue(line[i]);
                if (digit < 0)
                    return QStringLiteral("has a bitmap row that is not hexadecimal in glyph %1")
                        .arg(QString::fromLatin1(glyph));
                for (int bit = 0; bit < 4; ++bit) {
                    // Digit i covers columns i * 4 to i * 4 + 3, leftmost in the highest bit. In a
                    // box 10 wide, "FFC0" ends its ink at column 9 and passes, while "FFE0" has
                    // ink at column 10 and is refused.
                    if ((digit >> (3 - bit) & 1) && i * 4 + bit >= width)
                        return QStringLiteral("has ink outside the box of glyph %1")
                            .arg(QString::fromLatin1(glyph));
                }
            }
            continue;
        }
        // A blank line splits into one empty word, so front() is there to read and matches no
        // keyword.
        const QList<QByteArray> words = line.toByteArray().simplified().split(' ');
        const auto number = [&](qsizetype i) -> std::optional<int> {
            bool ok = false;
            const int value = i < words.size() ? words[i].toInt(&ok) : 0;
            // A missing word, a word that is no number and a number too large for an int all come
            // back as nothing.
            return ok ? std::optional<int>(value) : std::nullopt;
        };
        if (words.front() == "STARTCHAR") {
            if (inGlyph)
                return QStringLiteral("has glyph %1 without an end").arg(QString::fromLatin1(glyph));
            inGlyph = true;
            glyph = words.value(1).left(40);
            // Forgets the previous glyph's box, so that a glyph without a BBX of its own cannot
            // borrow it.
            height = -1;
        } else if (words.front() == "CHARS" && number(1).value_or(-1) < 0) {
            // A missing count lands here too. Having this case first lets the next one dereference
            // the number.
            return QStringLiteral("has a count of glyphs that is not a number");
        } else if (words.front() == "CHARS" && *number(1) > FontLimits::Glyphs) {
            return QStringLiteral("claims %1 glyphs").arg(*number(1));
        } else if (words.front() == "BBX") {
            // The keyword and four numbers: width, height and two offsets. The offsets need only
            // be numbers here.
            if (words.size() != 5 || !number(1) || !number(2) || !number(3) || !number(4))
                return QStringLiteral("has a box that is not four numbers for glyph %1")
                    .arg(QString::fromLatin1(glyph));
            width = *number(1);
            height = *number(2);
            if (width < 0 || height < 0 || width > FontLimits::GlyphSide || height > FontLimits::GlyphSide)
                return QStringLiteral("has a box of %1x%2 pixels for glyph %3")
                    .arg(width)
                    .arg(height)
                    .arg(QString::fromLatin1(glyph));
        } else if (words.front() == "ENDCHAR") {
            // The ENDCHAR that closes a bitmap is taken by the branch for rows above, so one that
            // gets here had no BITMAP before it.
            return QStringLiteral("has glyph %1 without a bitmap").arg(QString::fromLatin1(glyph));
        } else if (words.front() == "BITMAP") {
            if (height < 0)
                return QStringLiteral("has glyph %1 without a box").arg(QString::fromLatin1(glyph));
            rows = 0;
        }
    }
    // The bytes ended inside a bitmap, before its ENDCHAR.
    if (rows >= 0)
        return QStringLiteral("is cut short in glyph %1").arg(QString::fromLatin1(glyph));
    return std::nullopt;
}

} // namespace

bool LooksLikeFreeTypeFont(QByteArrayView bytes)
{
    // Nine bytes hold the longest mark, "STARTFONT"; shorter input is compared as far as it goes.
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 9));
    return head.startsWith("STARTFONT") || head.startsWith("\1fcp") || head.startsWith("OTTO") ||
           head.startsWith("true") || head.startsWith(QByteArrayView("\0\1\0\0", 4));
}

std::optional<BitmapFont> ReadFreeTypeFont(const QByteArray &bytes, const QString &name,
                                           const FontRequest &request, QString *error)
{
    // Puts the font's name before the reason and returns nothing, so a failing step can report and
    // leave in one statement.
    const auto fail = [&](const QString &why) {
        *error = name + u' ' + why;
        return std::nullopt;
    };
    // Has to come before FreeType opens the bytes, as it refuses what FreeType would take on
    // trust.
    if (bytes.startsWith("STARTFONT")) {
        if (const std::optional<QString> problem = bdfProblem(bytes))
            return fail(*problem);
    }
    // Owns the library and the face, so each early return below releases whatever was opened by
    // then.
    Face f;
    if (FT_Init_FreeType(&f.library))
        return fail(QStringLiteral("cannot be read: FreeType did not start"));
    // FreeType reads from these bytes without copying them, so they must stay alive as long as the
    // face does.
    if (FT_New_Memory_Face(f.library, reinterpret_cast<const FT_Byte *>(bytes.constData()),
                           FT_Long(bytes.size()), 0, &f.face))
        return fail(QStringLiteral("is not a font FreeType can read, or is damaged"));
    FT_Face face = f.face;
    if (FT_IS_SCALABLE(face))
        return fail(QStringLiteral("is an outline font: draw it with --style font --font FAMILY"));
    if (face->num_fixed_sizes < 1)
        return fail(QStringLiteral("has no bitmap size"));
    if (face->num_glyphs > FontLimits::Glyphs)
        return fail(QStringLiteral("claims %1 glyphs, more than any font has").arg(face->num_glyphs));
    // Sets the size that the metrics and the glyph bitmaps below are taken from, so it comes
    // before both.
    if (FT_Select_Size(face, chooseSize(face, request)))
        return fail(QStringLiteral("has a bitmap size FreeType cannot use"));

    BitmapFont font;
    font.sizes = face->num_fixed_sizes;
    font.name = oneLine(QString::fromUtf8(face->family_name ? face->family_name : ""));
    if (face->style_name && qstrcmp(face->style_name, "Regular") != 0)
        font.name = oneLine(font.name + u' ' + QString::fromUtf8(face->style_name));
    // FreeType counts in 64ths of a pixel: 768 is 12 pixels. Its descender is negative below the
    // baseline, so -192 becomes a descent of 3.
    font.ascent = int(face->size->metrics.ascender >> 6);
    font.descent = int(-face->size->metrics.descender >> 6);

    // A BDF or PCF names its character set; only an ISO 10646 one comes in Unicode.
    std::optional<LegacyEncoding> legacy;
    if (isBdfOrPcf(face)) {
        // The font's own properties win over FreeType's metrics where they are given.
        font.ascent = bdfInteger(face, "FONT_ASCENT").value_or(font.ascent);
        font.descent = bdfInteger(face, "FONT_DESCENT").value_or(font.descent);
        const char *registry = nullptr;
        const char *encoding = nullptr;
        // A font that names no character set is treated like an ISO 10646 one: legacy stays empty
        // and its codes are taken as Unicode.
        if (!FT_Get_BDF_Charset_ID(face, &encoding, &registry) && registry && encoding &&
            qstricmp(registry, "ISO10646") != 0) {
            legacy = LegacyEncoding::forCharset(QString::fromLatin1(registry), QString::fromLatin1(encoding));
            if (!legacy)
                return fail(
                    QStringLiteral("is in the character set %1-%2, which this tool cannot map to Unicode")
                        .arg(oneLine(QString::fromLatin1(registry)), oneLine(QString::fromLatin1(encoding))));
        }
        // FreeType selects the font's one character map only when it is Unicode; its codes are the
        // font's own either way.
        if (!face->charmap && (face->num_charmaps < 1 || FT_Set_Charmap(face, face->charmaps[0])))
            return fail(QStringLiteral("has no character map"));
    } else if (FT_Select_Charmap(face, FT_ENCODING_UNICODE)) {
        return fail(QStringLiteral("has no Unicode character map"));
    }
    // The two together are the height of the line, which has to be at least one pixel.
    if (!withinLimits(font.ascent) || !withinLimits(font.descent) || font.ascent + font.descent <= 0)
        return fail(
            QStringLiteral("has an absurd ascent or descent (%1 and %2)").arg(font.ascent).arg(font.descent));
    font.notices = noticesOf(face);

    // A glyph is loaded once, however many codes map to it, and its pixels are shared by them all.
    QHash<FT_UInt, BitmapGlyph> loaded;
    // Counts pixels per character and not per glyph: a glyph that several codes share is added
    // again for each of them, though it is stored once.
    qint64 pixels = 0;
    FT_UInt index = 0;
    int visited = 0;
    // The end of the map shows as glyph index 0, not as a code.
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0;
         code = FT_Get_Next_Char(face, code, &index)) {
        // Codes skipped below count as well, so the loop ends however many a damaged map yields.
        if (++visited > FontLimits::Glyphs)
            return fail(QStringLiteral("maps more characters than there are"));
        const char32_t c = legacy ? legacy->toUnicode(quint32(code)) : char32_t(code);
        // A code that is no character (past Unicode, or a surrogate) names nothing to draw.
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || font.glyphs.contains(c))
            continue;
        if (const auto known = loaded.constFind(index); known != loaded.cend()) {
            pixels += known->pixels.size();
            if (pixels > FontLimits::MappedPixels)
                return fail(TooManyPixels(font.glyphs.size() + 1, pixels));
            font.glyphs.insert(c, *known);
            continue;
        }
        // The glyph slot belongs to the face and is overwritten by the next load, so the pixels
        // are copied out before the loop goes on.
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) || face->glyph->format != FT_GLYPH_FORMAT_BITMAP)
            return fail(QStringLiteral("has a damaged glyph for %1").arg(CodePointName(c)));
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap &bitmap = slot->bitmap;
        BitmapGlyph glyph;
        glyph.width = int(bitmap.width);
        glyph.height = int(bitmap.rows);
        glyph.left = slot->bitmap_left;
        // bitmap_top is the height of the top edge above the baseline: a glyph 12 high with its
        // top at 9 has its bottom at -3, three rows below the baseline.
        glyph.bottom = slot->bitmap_top - glyph.height;
        glyph.advance = int(slot->advance.x >> 6);
        // Checked before width and height are multiplied for the pixel count and the buffer.
        if (glyph.width > FontLimits::GlyphSide || glyph.height > FontLimits::GlyphSide ||
            !withinLimits(glyph.left) || !withinLimits(glyph.bottom) || glyph.advance < 0 ||
            glyph.advance > FontLimits::GlyphSide)
            return fail(QStringLiteral("has an absurd glyph for %1 (%2x%3 pixels at %4,%5)")
                            .arg(CodePointName(c))
                            .arg(glyph.width)
                            .arg(glyph.height)
                            .arg(glyph.left)
                            .arg(glyph.bottom));
        const auto ink = pixelReader(bitmap);
        // Bitmap fonts store rows top down; a bottom-up bitmap is not one of theirs.
        if (!ink || bitmap.pitch < 0)
            return fail(QStringLiteral("has glyphs in a pixel depth this tool does not read"));
        // A damaged strike can leave FreeType with a size but no rows to go with it.
        const int bitsPerPixel = bitmap.pixel_mode == FT_PIXEL_MODE_MONO    ? 1
                                 : bitmap.pixel_mode == FT_PIXEL_MODE_GRAY2 ? 2
                                 : bitmap.pixel_mode == FT_PIXEL_MODE_GRAY4 ? 4
                                                                            : 8;
        // A row 10 wide needs 2 bytes at one bit per pixel and 5 at four. A glyph without pixels,
        // such as a space, may come without a buffer.
        if (glyph.width > 0 && glyph.height > 0 &&
            (!bitmap.buffer || bitmap.pitch < (glyph.width * bitsPerPixel + 7) / 8))
            return fail(QStringLiteral("has a damaged glyph for %1").arg(CodePointName(c)));
        // Widened before multiplying, and checked before the memory is taken.
        pixels += qint64(glyph.width) * glyph.height;
        if (pixels > FontLimits::MappedPixels)
            return fail(TooManyPixels(font.glyphs.size() + 1, pixels));
        // One byte per pixel whatever the font's depth, rows top down without padding, 1 for ink
        // and 0 for none.
        glyph.pixels = QByteArray(glyph.width * glyph.height, '\0');
        char *bits = glyph.pixels.data();
        for (int y = 0; y < glyph.height; ++y) {
            for (int x = 0; x < glyph.width; ++x)
                bits[y * glyph.width + x] = char((*ink)(bitmap, x, y));
        }
        // Stored here before the move in the next line empties the local glyph; the QByteArray's
        // pixels are shared by both entries, not copied.
        loaded.insert(index, glyph);
        font.glyphs.insert(c, std::move(glyph));
    }
    // Reached when the map was empty or none of its codes gave a usable character.
    if (font.glyphs.isEmpty())
        return fail(QStringLiteral("has no characters with a Unicode code point"));
    return font;
}
