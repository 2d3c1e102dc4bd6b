// SPDX-License-Identifier: MIT
#include "led/signpainter.h"

#include "banner/glyphname.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace Led {

namespace {

// More glyph pictures than any set holds: a row drawing from ever new folders does not grow this.
constexpr qsizetype MaxCachedGlyphs = 1024;
// A glyph file is a few hundred bytes; anything claiming more is no glyph for a sign.
constexpr int MaxGlyphMegabytes = 16;

QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAllocationLimit(MaxGlyphMegabytes);
    return reader.read();
}

} // namespace

SignPainter::SignPainter(int width, int height, QString glyphFolder)
    : m_width(width)
    , m_height(height)
    , m_folder(glyphFolder.isEmpty() || glyphFolder.endsWith(u'/') ? glyphFolder : glyphFolder + u'/')
{}

const QImage &SignPainter::glyph(const QString &path)
{
    if (const auto found = m_glyphs.constFind(path); found != m_glyphs.constEnd())
        return *found;
    if (m_glyphs.size() >= MaxCachedGlyphs)
        m_glyphs.clear();
    QImage picture;
    if (!m_folder.isEmpty())
        picture = readPicture(m_folder + QFileInfo(path).fileName());
    if (picture.isNull())
        picture = readPicture(path);
    // The banner's own glyphs are drawn for a screen (and a set may be taller than the sign): the
    // sign gets them as high as it is.
    if (!picture.isNull() && picture.height() > m_height)
        picture = picture.scaledToHeight(m_height, Qt::SmoothTransformation);
    if (!picture.isNull())
        picture = picture.convertToFormat(QImage::Format_RGB888);
    return *m_glyphs.insert(path, picture);
}

int SignPainter::pitch(const RowFrame &frame)
{
    for (const QString &path : frame.paths) {
        if (path.isEmpty())
            continue;
        const QString blank = QFileInfo(path).path() + u'/' + BlankGlyph.toString();
        if (const QImage &space = glyph(blank); !space.isNull())
            return space.width();
        return std::max(1, glyph(path).width());
    }
    return 1;
}

Picture SignPainter::paint(const RowFrame &frame)
{
    Picture picture(m_width, m_height);
    const int cellWidth = pitch(frame);
    const int rowLeft = m_width - frame.shown * cellWidth;
    const int offset = int(std::lround(frame.shift * cellWidth));
    const int clipLeft = std::max(0, rowLeft);
    for (std::size_t i = 0; i < frame.paths.size(); ++i) {
        if (frame.paths[i].isEmpty())
            continue;
        const int x0 = rowLeft + int(i) * cellWidth - offset;
        if (x0 >= m_width || x0 + cellWidth <= clipLeft)
            continue;
        const QImage &image = glyph(frame.paths[i]);
        if (image.isNull())
            continue;
        // Cut or padded to the cell, as the window does, and standing in the sign's middle.
        const int columns = std::min(image.width(), cellWidth);
        const int top = (m_height - image.height()) / 2;
        const int fromX = std::max(x0, clipLeft);
        const int toX = std::min(x0 + columns, m_width);
        if (fromX >= toX)
            continue;
        for (int y = std::max(0, top); y < std::min(m_height, top + image.height()); ++y) {
            const uchar *line = image.constScanLine(y - top) + std::size_t(fromX - x0) * 3;
            std::copy_n(line, std::size_t(toX - fromX) * 3, picture.pixel(fromX, y));
        }
    }
    return picture;
}

} // namespace Led
