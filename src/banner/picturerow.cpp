// SPDX-License-Identifier: MIT
#include "banner/picturerow.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Any real glyph fits in one read of this; only a file that fills it is looked at more closely.
constexpr qsizetype InitialBufferBytes = 64 * 1024;
// Limit for the decoder's buffer, so that a header declaring enormous dimensions is refused.
constexpr int MaxDecodedMegabytes = 16;
// Glyph files remembered; a full folder has 94, and each change of folder adds another 94.
constexpr qsizetype MaxKnownFiles = 1024;
// Memory the kept pictures and their file bytes may take: a full folder of glyphs fits many times
// over, while a folder of pictures far larger than a cell cannot fill memory through what is kept.
constexpr qsizetype MaxKeptBytes = 8 * 1024 * 1024;
// A picture that alone takes more than this is kept to the end of its frame only, and decoded
// afresh in the next.
constexpr qsizetype MaxKeptPictureBytes = MaxKeptBytes / 8;

bool sameBytes(const char *data, qsizetype size, const QByteArray &bytes)
{
    return bytes.size() == size && std::memcmp(bytes.constData(), data, std::size_t(size)) == 0;
}

quint32 littleEndian(const char *at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(at[i]);
    return value;
}

// Whether a BMP whose pixels are stored as they are (not run-length coded) holds every row its
// header declares. Qt's decoder stops at the end of a file cut short and hands back a picture whose
// missing rows are whatever memory held; a run-length coded one it clears first. Headers too short
// to say are the decoder's to refuse.
bool holdsEveryRow(const char *data, qsizetype size)
{
    constexpr qsizetype FileHeaderBytes = 14;
    constexpr qsizetype CoreHeaderBytes = 12; // the old OS/2 header, 16-bit sizes and no compression
    if (size < FileHeaderBytes + CoreHeaderBytes || data[0] != 'B' || data[1] != 'M')
        return true;
    const char *info = data + FileHeaderBytes;
    const quint32 headerBytes = littleEndian(info, 4);
    qint64 width, height;
    quint32 bitsPerPixel, compression = 0;
    if (headerBytes == CoreHeaderBytes) {
        width = littleEndian(info + 4, 2);
        height = littleEndian(info + 6, 2);
        bitsPerPixel = littleEndian(info + 10, 2);
    } else {
        if (size < FileHeaderBytes + 20)
            return true;
        width = qint32(littleEndian(info + 4, 4));
        height = qint32(littleEndian(info + 8, 4));
        bitsPerPixel = littleEndian(info + 14, 2);
        compression = littleEndian(info + 16, 4);
    }
    constexpr quint32 Plain = 0, BitFields = 3, AlphaBitFields = 6;
    if (compression != Plain && compression != BitFields && compression != AlphaBitFields)
        return true;
    // The rows begin at the offset the file header gives, or later when it points into the headers;
    // each is padded to four bytes.
    const qint64 rowBytes = (std::abs(width) * bitsPerPixel + 31) / 32 * 4;
    const qint64 rows = std::abs(height);
    if (rows > 0 && rowBytes > size)
        return false;
    const qint64 pixelsAt = littleEndian(data + 10, 4);
    return pixelsAt + rowBytes * rows <= size;
}

QImage decode(const char *data, qsizetype size)
{
    if (!holdsEveryRow(data, size))
        return {};
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(data, size));
    buffer.open(QIODevice::ReadOnly);
    // Glyph files are BMPs: the BMP decoder alone, which spares probing (and loading) every image
    // format plugin at each load; a file in another format is no glyph.
    QImageReader reader(&buffer, "bmp");
    reader.setAllocationLimit(MaxDecodedMegabytes);
    reader.setAutoDetectImageFormat(false);
    QImage picture = reader.read();
    if (picture.isNull())
        return picture;
    // The form the screen paints fastest, converted once per distinct content.
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return picture;
}

} // namespace

PictureRow::PictureRow()
    : m_cells(CellCount)
{
    m_buffer.resize(InitialBufferBytes);
}

void PictureRow::setCellCount(int cells)
{
    cells = std::clamp(cells, 1, int(MaxCellCount));
    if (cells == cellCount())
        return;
    m_cells.resize(std::size_t(cells));
    cellCountChanged();
}

void PictureRow::beginFrame()
{
    if (m_frameDepth++ == 0) {
        ++m_frame;
        m_reader.newFrame();
    }
}

void PictureRow::endFrame()
{
    if (m_frameDepth == 0 || --m_frameDepth > 0 || !m_oversizedKept)
        return;
    m_oversizedKept = false;
    for (GlyphFile &file : m_files) {
        if (file.oversized) {
            file.bytes.clear();
            file.picture = QImage();
            file.frame = 0;
            file.oversized = false;
        }
    }
}

PictureRow::GlyphFile &PictureRow::fileAt(const QString &path)
{
    // Strings of one length lie at even steps apart: mix the address before taking a slot.
    const quint64 mixed = quint64(quintptr(path.constData())) * 0x9E3779B97F4A7C15ULL;
    Recent &recent = m_recent[std::size_t(mixed >> 58)];
    // The same characters at the same place, owned (not borrowed raw data): the same path.
    if (recent.generation == m_filesGeneration && recent.path.constData() == path.constData() &&
        recent.path.size() == path.size() && path.data_ptr().isMutable())
        return *recent.file;
    auto known = m_files.find(path);
    if (known == m_files.end()) {
        if (m_files.size() >= MaxKnownFiles)
            forgetFiles();
        known = m_files.insert(path, GlyphFile(path));
        ++m_filesGeneration;
    }
    recent = {path, &*known, m_filesGeneration};
    return *known;
}

qsizetype PictureRow::readFile(GlyphFile &file)
{
    ++m_fileReads;
    const qsizetype size = m_reader.read(file.place, m_buffer);
    if (m_buffer.size() > InitialBufferBytes)
        m_buffer.resize(InitialBufferBytes); // what a large file took is not kept
    return size;
}

const PictureRow::GlyphFile *PictureRow::current(GlyphFile &file, const Cell &cell)
{
    if (file.frame == m_frame)
        return file.readable ? &file : nullptr;
    // A file that cannot be read now stays unreadable for the rest of the frame too.
    file.frame = m_frame;
    file.readable = false;
    const qsizetype size = readFile(file);
    if (size <= 0)
        return nullptr;
    const char *data = m_buffer.constData();
    if (!sameBytes(data, size, file.bytes)) {
        if (sameBytes(data, size, cell.bytes)) {
            keep(file, cell.bytes, cell.picture);
        } else {
            const QImage picture = decode(data, size);
            if (picture.isNull())
                return nullptr;
            keep(file, QByteArray(data, size), picture);
        }
    }
    // Keeping may have made room by forgetting every file, this one included.
    file.frame = m_frame;
    file.readable = true;
    return &file;
}

bool PictureRow::setCellPicture(int cellIndex, const QString &path)
{
    if (cellIndex < 0 || cellIndex >= cellCount())
        return false;
    const Frame frame(*this); // a load outside a frame is a frame of its own
    Cell &cell = m_cells[static_cast<std::size_t>(cellIndex)];
    const GlyphFile *file = current(fileAt(path), cell);
    if (!file)
        return false;
    const bool shared = cell.bytes.constData() == file->bytes.constData();
    if (shared || (cell.digest == file->digest && cell.bytes == file->bytes))
        return true;
    cell.bytes = file->bytes;
    cell.digest = file->digest;
    cell.picture = file->picture;
    pictureChanged(cellIndex);
    return true;
}

void PictureRow::keep(GlyphFile &file, const QByteArray &bytes, const QImage &picture)
{
    if (!file.oversized)
        m_keptBytes -= file.bytes.size() + file.picture.sizeInBytes();
    const qsizetype cost = bytes.size() + picture.sizeInBytes();
    file.oversized = cost > MaxKeptPictureBytes;
    if (file.oversized) {
        // Held to the end of the frame only, for the other cells that show it.
        m_oversizedKept = true;
    } else {
        if (m_keptBytes + cost > MaxKeptBytes)
            forgetPictures();
        m_keptBytes += cost;
    }
    file.bytes = bytes;
    file.digest = qHash(bytes);
    file.picture = picture;
}

void PictureRow::forgetPictures()
{
    for (GlyphFile &file : m_files) {
        file.bytes.clear();
        file.picture = QImage();
        file.frame = 0;
        file.oversized = false;
    }
    m_keptBytes = 0;
    m_oversizedKept = false;
}

void PictureRow::forgetFiles()
{
    m_reader.release();
    m_files.clear();
    ++m_filesGeneration;
    m_keptBytes = 0;
    m_oversizedKept = false;
}
