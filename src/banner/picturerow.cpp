#include "picturerow.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Glyphs are a few kilobytes; anything far larger is no glyph and is refused before reading.
constexpr qint64 MaxGlyphFileBytes = 4 * 1024 * 1024;
// Limit for the decoder's buffer, so that a header declaring enormous dimensions is refused.
constexpr int MaxDecodedMegabytes = 16;
// Distinct glyph contents kept decoded; a full folder has 94.
constexpr qsizetype MaxDecodedPictures = 512;
// Memory the kept pictures and their file bytes may take: a full folder of glyphs fits many times
// over, while a folder of pictures far larger than a cell cannot fill memory through the cache.
constexpr qsizetype MaxDecodedBytes = 8 * 1024 * 1024;
// A picture that alone takes more than this is decoded afresh at each load instead of being kept.
constexpr qsizetype MaxKeptPictureBytes = MaxDecodedBytes / 8;

bool readGlyphFile(const QString &path, QByteArray &bytes)
{
    // Only a regular file: opening a FIFO waits for a writer forever, and a device never ends.
    if (!QFileInfo(path).isFile())
        return false;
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
    const qsizetype cost = bytes.size() + picture.sizeInBytes();
    if (cost > MaxKeptPictureBytes)
        return picture;
    if (m_decoded.size() >= MaxDecodedPictures || m_decodedBytes + cost > MaxDecodedBytes) {
        m_decoded.clear();
        m_decodedBytes = 0;
    }
    m_decoded.insert(bytes, picture);
    m_decodedBytes += cost;
    return picture;
}
