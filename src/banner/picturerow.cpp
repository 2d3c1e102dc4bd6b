// SPDX-License-Identifier: MIT
#include "banner/picturerow.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Glyphs are a few kilobytes; anything far larger is no glyph and is refused.
constexpr qsizetype MaxGlyphFileBytes = 4 * 1024 * 1024;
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

QImage decode(const char *data, qsizetype size)
{
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(data, size));
    buffer.open(QIODevice::ReadOnly);
    // Glyph files are BMPs: naming the format spares probing every other decoder on each load.
    QImageReader reader(&buffer, "bmp");
    reader.setAllocationLimit(MaxDecodedMegabytes);
    QImage picture = reader.read();
    if (picture.isNull())
        return picture;
    // The form the screen paints fastest, converted once per distinct content.
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return picture;
}

// Opens, reads and closes a file with nothing in between that a glyph needs: no buffering and no
// metadata queries, so a glyph costs three system calls. Only a file that fills the first read is
// asked what it is: a device never ends and a large file is no glyph.
class RawFile
{
public:
#ifdef Q_OS_UNIX
    // Opens name within the folder open as folder, or a whole path when folder is AT_FDCWD.
    RawFile(int folder, const char *name)
    {
        // Not blocking: opening a FIFO would otherwise wait for a writer forever.
        do
            m_fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        while (m_fd < 0 && errno == EINTR);
    }
    ~RawFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const
    {
        return m_fd >= 0;
    }
    qsizetype read(char *data, qsizetype size)
    {
        ssize_t n;
        do
            n = ::read(m_fd, data, std::size_t(size));
        while (n < 0 && errno == EINTR);
        return n;
    }
    bool isSmallRegularFile() const
    {
        struct stat info;
        return ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= MaxGlyphFileBytes;
    }

private:
    int m_fd = -1;
#else
    explicit RawFile(const QString &path)
        : m_file(path)
    {
        // Only a regular file: opening a FIFO waits for a writer forever.
        if (QFileInfo(path).isFile())
            m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isOpen() const
    {
        return m_file.isOpen();
    }
    qsizetype read(char *data, qsizetype size)
    {
        return m_file.read(data, size);
    }
    bool isSmallRegularFile() const
    {
        return m_file.size() <= MaxGlyphFileBytes;
    }

private:
    QFile m_file;
#endif
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;
};

} // namespace

PictureRow::PictureRow()
{
    m_buffer.resize(InitialBufferBytes);
}

void PictureRow::beginFrame()
{
    if (m_frameDepth++ == 0)
        ++m_frame;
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
    auto known = m_files.find(path);
    if (known == m_files.end()) {
        if (m_files.size() >= MaxKnownFiles)
            forgetFiles();
        GlyphFile file;
        file.nativePath = QFile::encodeName(path);
        // A NUL ends the path where the system reads it, at some other file than the one named.
        file.nameStart = file.nativePath.contains('\0') ? -1 : file.nativePath.lastIndexOf('/') + 1;
        known = m_files.insert(path, std::move(file));
    }
    return *known;
}

int PictureRow::folderOf(const GlyphFile &file)
{
    if (file.nameStart <= 0)
        return -1;
    const QByteArrayView folder(file.nativePath.constData(), file.nameStart);
    // Once a frame, whether the folder held is still the one its path names.
    if (m_folderFrame != m_frame || folder != m_folderPath) {
        m_folderPath = folder.toByteArray();
        m_folderFrame = m_frame;
        m_folder.follow(m_folderPath);
    }
    return m_folder.descriptor();
}

qsizetype PictureRow::readFile(const GlyphFile &file)
{
    if (file.nameStart < 0)
        return -1;
#ifdef Q_OS_UNIX
    const int folder = folderOf(file);
    RawFile raw = folder >= 0 ? RawFile(folder, file.nativePath.constData() + file.nameStart)
                              : RawFile(AT_FDCWD, file.nativePath.constData());
#else
    RawFile raw(QFile::decodeName(file.nativePath));
#endif
    if (!raw.isOpen())
        return -1;
    qsizetype size = 0;
    for (;;) {
        if (size == m_buffer.size()) {
            if (size > MaxGlyphFileBytes || (size == InitialBufferBytes && !raw.isSmallRegularFile()))
                return -1;
            m_buffer.resize(std::min(2 * size, MaxGlyphFileBytes + 1));
        }
        const qsizetype n = raw.read(m_buffer.data() + size, m_buffer.size() - size);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        size += n;
        // A regular file hands over everything it has in one read: a short read is its end.
        if (size < m_buffer.size())
            break;
    }
    if (m_buffer.size() > InitialBufferBytes)
        m_buffer.resize(InitialBufferBytes); // what a large file took is not kept
    return size <= MaxGlyphFileBytes ? size : -1;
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
    if (cellIndex < 0 || cellIndex >= CellCount)
        return false;
    const Frame frame(*this); // a load outside a frame is a frame of its own
    Cell &cell = m_cells[static_cast<std::size_t>(cellIndex)];
    const GlyphFile *file = current(fileAt(path), cell);
    if (!file)
        return false;
    const bool shared = cell.bytes.constData() == file->bytes.constData();
    if (shared || cell.bytes == file->bytes)
        return true;
    cell.bytes = file->bytes;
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
    m_files.clear();
    m_keptBytes = 0;
    m_oversizedKept = false;
}
