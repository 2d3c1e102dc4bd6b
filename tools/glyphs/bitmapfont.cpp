// SPDX-License-Identifier: MIT
#include "glyphs/bitmapfont.h"

#include "glyphs/consolefont.h"
#include "glyphs/filereading.h"
#include "glyphs/freetypefont.h"
#include "glyphs/gunzip.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

// Turns font files of several formats into one BitmapFont. ReadBitmapFont loads the file under a
// size limit and words each refusal, then hands the bytes to ReadBitmapFontData, which unpacks
// gzip if need be and picks a reader by content. Failures come back as nothing plus a reason
// written through error, which is not checked for null. The file also measures the inked part of a
// glyph and words the refusal of fonts with too many pixels.
QRect BitmapGlyph::inkRect() const
{
    // The bounds start inside out, so that the first ink pixel sets all four; right still at -1
    // afterwards means a blank glyph.
    int left = width;
    int right = -1;
    int top = height;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (ink(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Both corners are inclusive: ink in columns 2 to 5 gives a width of 4.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QString TooManyPixels(qint64 characters, qint64 pixels)
{
    return QStringLiteral(
               "maps %1 characters to glyphs of %2 million pixels in all, more than the %3 million "
               "a font may have")
        .arg(characters)
        .arg(pixels / 1000000)
        .arg(FontLimits::MappedPixels / 1000000);
}

std::optional<BitmapFont> ReadBitmapFontData(const QByteArray &bytes, const QString &name,
                                             const FontRequest &request, QString *error)
{
    if (IsGzip(bytes)) {
        // The reason is joined to the name with a space, so it has to read on from it.
        QString why;
        const std::optional<QByteArray> inflated = Gunzip(bytes, FontLimits::FileBytes, &why);
        if (!inflated) {
            *error = name + u' ' + why;
            return std::nullopt;
        }
        // A gzip file inside a gzip file is no font's way of being stored.
        if (IsGzip(*inflated)) {
            *error = name + QStringLiteral(" is gzipped twice");
            return std::nullopt;
        }
        // Recurses once at most, since data that is still gzip was refused above.
        return ReadBitmapFontData(*inflated, name, request, error);
    }
    // The formats with a test of their own go first. The .hex check is loose: it asks only that
    // the first colon has at least four bytes before it, as in "0041:".
    if (IsPsf(bytes))
        return ReadPsfFont(bytes, name, error);
    if (LooksLikeFreeTypeFont(bytes))
        return ReadFreeTypeFont(bytes, name, request, error);
    // What is left is taken for a .hex file, whose reader refuses anything else line by line.
    if (!bytes.isEmpty() && bytes.indexOf(':') >= 4)
        return ReadHexFont(bytes, name, error);
    *error = name + QStringLiteral(" is not a BDF, PCF, OpenType bitmap, PSF or .hex font");
    return std::nullopt;
}

std::optional<BitmapFont> ReadBitmapFont(const QString &path, const FontRequest &request, QString *error)
{
    const FileContents file = ReadFileWithin(path, FontLimits::FileBytes);
    switch (file.refusal) {
    case FileContents::Refusal::None:
        break;
    case FileContents::Refusal::TooLarge:
        *error = QStringLiteral("font %1 is larger than %2 MiB")
                     .arg(path)
                     .arg(FontLimits::FileBytes / (1024 * 1024));
        return std::nullopt;
    case FileContents::Refusal::Folder:
        *error = QStringLiteral("cannot read font %1: it is a folder").arg(path);
        return std::nullopt;
    case FileContents::Refusal::Pipe:
        *error = QStringLiteral("cannot read font %1: it is a pipe, not a file").arg(path);
        return std::nullopt;
    case FileContents::Refusal::Unreadable:
        *error = QStringLiteral("cannot read font %1: %2").arg(path, file.why);
        return std::nullopt;
    }
    const QByteArray &bytes = file.bytes;
    std::optional<BitmapFont> font =
        ReadBitmapFontData(bytes, QStringLiteral("font ") + path, request, error);
    // A font that carries no name of its own goes by its file name, without the folders.
    if (font && font->name.isEmpty())
        font->name = QFileInfo(path).fileName();
    return font;
}
