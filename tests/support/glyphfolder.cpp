// SPDX-License-Identifier: MIT
#include "support/glyphfolder.h"

#include "banner/glyphname.h"

#include <QDir>
#include <QFile>
#include <QHash>

// Writes one-colour BMP files and keeps a table from colour to name, so that a loaded picture can
// be traced to its file. write() fills both the folder and the table, and nameOf() looks up the
// top-left pixel. remove() deletes only the file, so pictures loaded earlier still resolve.
GlyphFolder::GlyphFolder()
    : GlyphFolder(GlyphFileNames())
{}

GlyphFolder::GlyphFolder(const QStringList &fileNames)
{
    for (const QString &name : fileNames)
        write(name);
}

QString GlyphFolder::path() const
{
    return m_dir.path() + u'/';
}

QString GlyphFolder::filePath(const QString &fileName) const
{
    return path() + fileName;
}

void GlyphFolder::write(const QString &fileName, QRgb colour)
{
    QImage picture(20, 26, QImage::Format_RGB32);
    picture.fill(colour);
    picture.save(filePath(fileName), "BMP");
    m_names.insert(colour & RGB_MASK, fileName);
}

void GlyphFolder::write(const QString &fileName)
{
    write(fileName, colourOf(fileName));
}

void GlyphFolder::remove(const QString &fileName)
{
    QFile::remove(filePath(fileName));
}

QString GlyphFolder::nameOf(const QImage &picture) const
{
    if (picture.isNull())
        return {};
    return m_names.value(picture.pixel(0, 0) & RGB_MASK);
}

QRgb GlyphFolder::colourOf(const QString &fileName)
{
    static const QStringList all = GlyphFileNames();
    // Index 3 gives red 16, green 197 and blue 159. With 94 names red ends at 196, which keeps it
    // apart from the 255 of the hashed names below.
    if (const qsizetype i = all.indexOf(fileName); i >= 0)
        return qRgb(int(10 + 2 * i), int(200 - i), int((53 * i) % 256));
    const size_t h = qHash(fileName, 0x5eed);
    return qRgb(255, int(h & 0xff), int((h >> 8) & 0xff));
}
