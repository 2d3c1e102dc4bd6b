#include "picturerow.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace {

// Glyphs are a few kilobytes; anything far larger is no glyph and is refused before reading.
constexpr qint64 MaxGlyphFileBytes = 4 * 1024 * 1024;
// Limit for the decoder's buffer, so that a header declaring enormous dimensions is refused.
constexpr int MaxDecodedMegabytes = 16;
// Distinct glyph contents kept decoded; a full folder has 94.
constexpr qsizetype MaxDecodedPictures = 512;

bool readGlyphFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxGlyphFileBytes)
        return false;
    bytes = file.read(MaxGlyphFileBytes + 1);
    return file.error() == QFileDevice::NoError && bytes.size() <= MaxGlyphFileBytes;
}

} // namespace

bool PictureRow::setCellPicture(int cellIndex, const QString &path)
{
    if (cellIndex < 0 || cellIndex >= CellCount)
        return false;
    QByteArray bytes;
    if (!readGlyphFile(path, bytes) || bytes.isEmpty())
        return false;
    Cell &cell = m_cells[static_cast<std::size_t>(cellIndex)];
    if (bytes == cell.bytes)
        return true;
    QImage picture = decode(bytes);
    if (picture.isNull())
        return false;
    cell.bytes = std::move(bytes);
    cell.picture = std::move(picture);
    pictureChanged(cellIndex);
    return true;
}

QImage PictureRow::decode(const QByteArray &bytes)
{
    if (const auto found = m_decoded.constFind(bytes); found != m_decoded.cend())
        return *found;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Glyph files are BMPs: naming the format spares probing every other decoder on each load.
    QImageReader reader(&buffer, "bmp");
    reader.setAllocationLimit(MaxDecodedMegabytes);
    QImage picture = reader.read();
    if (picture.isNull())
        return picture;
    // The form the screen paints fastest, converted once per distinct content.
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (m_decoded.size() >= MaxDecodedPictures)
        m_decoded.clear();
    m_decoded.insert(bytes, picture);
    return picture;
}
