// SPDX-License-Identifier: MIT
#include "glyphs/contactsheet.h"

#include "banner/glyphname.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace {

// Lays glyph images out as a captioned grid, 16 to a row, and saves it as one or more PNG pages.
// The tile size comes from the first entry's file, read before any page is begun. Each page has
// its own image and painter and is written before the next one starts. A failed write returns
// nothing, though pages written by then stay on disk.
constexpr int Columns = 16;
constexpr int Magnify = 2;
constexpr int Gap = 6;
constexpr int CaptionHeight = 28;

// Page 2 of out/sheet.png is out/sheet-2.png. Only the last suffix is split off, so a.b.png gives
// a.b-2.png; a path without a suffix just gets the number at its end.
QString pagePath(const QString &path, int page)
{
    if (page == 1)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral("-%1").arg(page) + suffix);
}

QString captionOf(char32_t c)
{
    return c == U' ' ? QStringLiteral("space") : QString::fromUcs4(&c, 1);
}

} // namespace

// entries must not be empty, as its first one is read without a test.
std::optional<QStringList> WriteContactSheet(const QString &path, const QList<GlyphEntry> &entries,
                                             const QString &folder, QString *error)
{
    // The glyphs' own size, from the blank glyph every set has.
    const QSize glyphSize = QImageReader(QDir(folder).filePath(entries.front().fileName)).size();
    if (!glyphSize.isValid()) {
        *error = QStringLiteral("cannot read the glyphs of %1 for --sheet").arg(folder);
        return std::nullopt;
    }
    // For 8x16 glyphs a tile is 8 * 2 + 6 = 22 wide and 16 * 2 + 28 + 6 = 66 high.
    const QSize tile(glyphSize.width() * Magnify + Gap, glyphSize.height() * Magnify + CaptionHeight + Gap);
    QFont captionFont;
    captionFont.setPixelSize(12);
    QFont codeFont;
    codeFont.setPixelSize(8);

    QStringList written;
    for (qsizetype first = 0; first < entries.size(); first += GlyphsPerPage) {
        const qsizetype count = std::min<qsizetype>(GlyphsPerPage, entries.size() - first);
        const int rows = int((count + Columns - 1) / Columns);
        QImage sheet(Columns * tile.width() + Gap, rows * tile.height() + Gap, QImage::Format_RGB32);
        sheet.fill(QColor(0x30, 0x30, 0x30));
        QPainter painter(&sheet);
        for (qsizetype i = 0; i < count; ++i) {
            const GlyphEntry &entry = entries[first + i];
            const QPoint at(Gap + int(i % Columns) * tile.width(), Gap + int(i / Columns) * tile.height());
            const QImage glyph(QDir(folder).filePath(entry.fileName));
            // A glyph that cannot be read leaves its place blank, and the captions beneath still
            // tell which one it is.
            if (!glyph.isNull())
                painter.drawImage(QRect(at, glyph.size() * Magnify), glyph);
            const QRect caption(at.x(), at.y() + glyphSize.height() * Magnify, glyphSize.width() * Magnify,
                                16);
            painter.setPen(QColor(0xf0, 0xf0, 0xf0));
            painter.setFont(captionFont);
            painter.drawText(caption, Qt::AlignCenter, captionOf(entry.ch));
            painter.setPen(QColor(0xa0, 0xa0, 0xa0));
            painter.setFont(codeFont);
            // Moved 14 down and cut to 12 high, the code point ends 26 pixels below the glyph,
            // within the 28 of CaptionHeight.
            painter.drawText(caption.translated(0, 14).adjusted(-Gap / 2, 0, Gap / 2, -4), Qt::AlignCenter,
                             CodePointName(entry.ch));
        }
        painter.end();
        const QString file = pagePath(path, int(first / GlyphsPerPage) + 1);
        QImageWriter writer(file, "png");
        if (!writer.write(sheet)) {
            *error = QStringLiteral("cannot write the sheet %1: %2").arg(file, writer.errorString());
            return std::nullopt;
        }
        written.append(file);
    }
    return written;
}
