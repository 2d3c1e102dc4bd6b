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
// A picture that alone takes more than this is decoded afresh at each load instead of being kept.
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
    RawFile(const QString &, const QByteArray &nativePath)
    {
        // Not blocking: opening a FIFO would otherwise wait for a writer forever.
        do
            m_fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
    RawFile(const QString &path, const QByteArray &)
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

qsizetype PictureRow::readFile(const QString &path, const GlyphFile &file)
{
    RawFile raw(path, file.nativePath);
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

bool PictureRow::setCellPicture(int cellIndex, const QString &path)
{
    if (cellIndex < 0 || cellIndex >= CellCount)
        return false;
    auto known = m_files.find(path);
    if (known == m_files.end()) {
        if (m_files.size() >= MaxKnownFiles)
            forgetFiles();
        known = m_files.insert(path, GlyphFile{QFile::encodeName(path), {}, {}});
    }
    GlyphFile &file = *known;
    const qsizetype size = readFile(path, file);
    if (size <= 0)
        return false;
    const char *data = m_buffer.constData();

    Cell &cell = m_cells[static_cast<std::size_t>(cellIndex)];
    if (sameBytes(data, size, cell.bytes))
        return true;
    if (sameBytes(data, size, file.bytes)) {
        cell.bytes = file.bytes;
        cell.picture = file.picture;
    } else {
        QImage picture = decode(data, size);
        if (picture.isNull())
            return false;
        cell.bytes = QByteArray(data, size);
        cell.picture = std::move(picture);
        keep(file, cell);
    }
    pictureChanged(cellIndex);
    return true;
}

void PictureRow::keep(GlyphFile &file, const Cell &cell)
{
    m_keptBytes -= file.bytes.size() + file.picture.sizeInBytes();
    file.bytes.clear();
    file.picture = QImage();
    const qsizetype cost = cell.bytes.size() + cell.picture.sizeInBytes();
    if (cost > MaxKeptPictureBytes)
        return;
    if (m_keptBytes + cost > MaxKeptBytes)
        forgetPictures();
    file.bytes = cell.bytes;
    file.picture = cell.picture;
    m_keptBytes += cost;
}

void PictureRow::forgetPictures()
{
    for (GlyphFile &file : m_files) {
        file.bytes.clear();
        file.picture = QImage();
    }
    m_keptBytes = 0;
}

void PictureRow::forgetFiles()
{
    m_files.clear();
    m_keptBytes = 0;
}
