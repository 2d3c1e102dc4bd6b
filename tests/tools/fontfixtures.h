// SPDX-License-Identifier: MIT
#pragma once

// Small bitmap fonts made by the tests, each glyph given as rows of '#' (ink) and '.', so that a
// test can say which picture pixels each font pixel must light.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QtEndian>

struct FixtureGlyph
{
    char32_t ch;
    // BDF's BBX offsets: from the origin to the box's left edge, and up from the baseline to its
    // bottom edge.
    int left;
    int bottom;
    int advance;
    QStringList rows;

    int width() const { return rows.isEmpty() ? 0 : int(rows.front().size()); }
    int height() const { return int(rows.size()); }
};

// A font with ascent 6 and descent 2 whose lowercase j starts left of its origin and below the
// baseline, whose bar rises a row above the ascent, whose é rises two, whose em dash is wider than
// a picture holds at the scale the others fit, and which has a character beyond U+FFFF.
inline const QList<FixtureGlyph> &fixtureGlyphs()
{
    static const QList<FixtureGlyph> glyphs{
        {U' ', 0, 0, 5, {}},
        {U'A', 0, 0, 5, {".##.", "#..#", "#..#", "####", "#..#", "#..#"}},
        {U'H', 0, 0, 5, {"#..#", "#..#", "####", "#..#", "#..#", "#..#"}},
        {U'j', -1, -2, 5, {"...#", "....", "..##", "...#", "...#", "...#", "#..#", ".##."}},
        {U'|', 2, -2, 5, {"#", "#", "#", "#", "#", "#", "#", "#", "#"}},
        {0x00E9, 0, 0, 5, {"..#.", ".#..", ".##.", "#..#", "####", "#...", "#..#", ".##."}},
        {0x2014, 0, 3, 12, {"############"}},
        {0x1F600, 0, 0, 5, {".###.", "#.#.#", "#####", "#...#", ".###."}},
    };
    return glyphs;
}

inline const FixtureGlyph &fixtureGlyph(char32_t c)
{
    for (const FixtureGlyph &glyph : fixtureGlyphs()) {
        if (glyph.ch == c)
            return glyph;
    }
    qFatal("no fixture glyph U+%04X", unsigned(c));
}

// The font as a BDF. Its characters are stored under the codes given, its own (code 0 for one
// to leave out); by default their code points, as an ISO 10646 font stores them.
inline QByteArray fixtureBdf(
    const QByteArray &registry = "ISO10646", const QByteArray &encoding = "1",
    const std::function<uint(char32_t)> &codeOf = [](char32_t c) { return uint(c); },
    const QByteArray &copyright = "Drawn for the tests; no rights reserved")
{
    QByteArray chars;
    int count = 0;
    for (const FixtureGlyph &glyph : fixtureGlyphs()) {
        const uint code = codeOf(glyph.ch);
        if (code == 0)
            continue;
        ++count;
        chars += "STARTCHAR U" + QByteArray::number(uint(glyph.ch), 16) + "\nENCODING " +
                 QByteArray::number(code) + "\nSWIDTH 500 0\nDWIDTH " + QByteArray::number(glyph.advance) +
                 " 0\nBBX " + QByteArray::number(glyph.width()) + ' ' + QByteArray::number(glyph.height()) +
                 ' ' + QByteArray::number(glyph.left) + ' ' + QByteArray::number(glyph.bottom) + "\nBITMAP\n";
        for (const QString &row : glyph.rows) {
            QByteArray bits((row.size() + 7) / 8, '\0');
            for (qsizetype x = 0; x < row.size(); ++x) {
                if (row[x] == u'#')
                    bits[x / 8] = char(bits[x / 8] | 0x80 >> (x % 8));
            }
            chars += bits.toHex().toUpper() + '\n';
        }
        chars += "ENDCHAR\n";
    }
    return "STARTFONT 2.1\nFONT -vantrel-fixture-medium-r-normal--8-80-75-75-p-50-" + registry + '-' +
           encoding +
           "\nSIZE 8 75 75\nFONTBOUNDINGBOX 12 12 -1 -2\nSTARTPROPERTIES 5\nFONT_ASCENT 6\nFONT_DESCENT 2\n"
           "CHARSET_REGISTRY \"" +
           registry + "\"\nCHARSET_ENCODING \"" + encoding + "\"\nCOPYRIGHT \"" + copyright +
           "\"\nENDPROPERTIES\nCHARS " + QByteArray::number(count) + '\n' + chars + "ENDFONT\n";
}

// One glyph of a fixed-cell font, a byte a row.
inline QByteArray cellBits(const QStringList &rows)
{
    QByteArray bits;
    for (const QString &row : rows) {
        quint8 byte = 0;
        for (qsizetype x = 0; x < row.size(); ++x)
            byte |= row[x] == u'#' ? quint8(0x80 >> x) : 0;
        bits += char(byte);
    }
    return bits;
}

// The glyphs of the PSF and .hex fixtures, 6 pixels wide and 10 high: capitals stand on row 7,
// so two rows lie below the baseline.
inline const QStringList &cellH()
{
    static const QStringList rows{"......", "#...#.", "#...#.", "#...#.", "#####.",
                                  "#...#.", "#...#.", "#...#.", "......", "......"};
    return rows;
}
inline const QStringList &cellG()
{
    static const QStringList rows{"......", "......", "......", ".####.", "#...#.",
                                  "#...#.", "#...#.", ".####.", "....#.", "####.."};
    return rows;
}

inline void appendLe32(QByteArray &bytes, quint32 value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

// A PSF 2 font of four glyphs, 6x10: a blank for the space; H, which its Unicode table also gives
// to the Cyrillic En and, in a sequence the reader must pass over, to H with an acute; g; and one
// for U+1F600, four bytes of UTF-8.
inline QByteArray psf2Fixture()
{
    QByteArray font("\x72\xb5\x4a\x86", 4);
    for (const quint32 field : {0u, 32u, 1u, 4u, 10u, 10u, 6u})
        appendLe32(font, field);
    font += cellBits(QStringList(10, QStringLiteral("......"))) + cellBits(cellH()) + cellBits(cellG()) +
            cellBits(cellH());
    font += QByteArray(" \xff", 2);
    font += QByteArray("H\xd0\x9d\xfeH\xcc\x81\xff");
    font += QByteArray("g\xff");
    font += QByteArray("\xf0\x9f\x98\x80\xff");
    return font;
}

// The same glyphs as a PSF 1 font of 256 glyphs, 8 wide and 10 high, with a Unicode table; every
// glyph but these three maps to nothing.
inline QByteArray psf1Fixture()
{
    QByteArray font("\x36\x04\x02\x0a", 4);
    for (int i = 0; i < 256; ++i) {
        const QStringList rows = i == 'H'   ? cellH()
                                 : i == 'g' ? cellG()
                                            : QStringList(10, QStringLiteral("......"));
        font += cellBits(rows);
    }
    for (int i = 0; i < 256; ++i) {
        if (i == ' ' || i == 'H' || i == 'g') {
            char unit[2];
            qToLittleEndian(quint16(i), unit);
            font.append(unit, 2);
        }
        font += QByteArray("\xff\xff", 2);
    }
    return font;
}

// A .hex font: the H and g of the cell fixtures drawn in 8x16, three rows lower so that capitals
// stand on row 10, and a 16x16 glyph for U+4E00 that is a bar across rows 8 and 9, columns 1 to 14.
inline QByteArray hexFixture()
{
    const auto hexRows = [](const QStringList &rows) {
        QByteArray bytes(3, '\0');
        bytes += cellBits(rows);
        bytes += QByteArray(16 - bytes.size(), '\0');
        return bytes.toHex().toUpper();
    };
    QByteArray wide;
    for (int row = 0; row < 16; ++row)
        wide += row == 8 || row == 9 ? "7FFE" : "0000";
    return "0020:" + QByteArray(32, '0') + "\n0048:" + hexRows(cellH()) + "\n0067:" + hexRows(cellG()) +
           "\r\n4E00:" + wide + "\n";
}

// The bytes gzipped by the system's gzip; empty when it cannot be run.
inline QByteArray gzipped(const QByteArray &bytes)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
    if (!gzip.waitForStarted())
        return {};
    gzip.write(bytes);
    gzip.closeWriteChannel();
    gzip.waitForFinished(60000);
    return gzip.exitCode() == 0 ? gzip.readAllStandardOutput() : QByteArray();
}

// The picture a glyph of rows makes when its top-left font pixel lands at topLeft and each pixel
// is a square of scale pixels: the pixel style's picture.
inline QImage pixelPicture(const QStringList &rows, QPoint topLeft, int scale, QColor ink, QColor paper,
                           QSize size = QSize(20, 26))
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(paper);
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] != u'#')
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx)
                    picture.setPixelColor(topLeft.x() + x * scale + dx, topLeft.y() + y * scale + dy, ink);
            }
        }
    }
    return picture;
}
