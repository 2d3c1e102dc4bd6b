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

// Whether a reported name may be the file's. Letter case is ignored: on FAT, exFAT and folders
// that fold case, "a.BMP" put in the folder is what opening "A.bmp" finds.
bool namedIn(const QList<QByteArray> &names, QByteArrayView name)
{
    return std::any_of(names.begin(), names.end(), [name](const QByteArray &reported) {
        return name.compare(reported, Qt::CaseInsensitive) == 0;
    });
}

// Opens, reads and closes a file with nothing in between that a glyph needs: no buffering and no
// metadata queries, so a glyph costs three system calls. Only a file that fills the first read is
// asked what it is: a device never ends and a large file is no glyph.
class RawFile
{
public:
    RawFile() = default;
#ifdef Q_OS_UNIX
    ~RawFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Opens name within the folder open as folder, or a whole path when folder is AT_FDCWD; with
    // followLink false, a link in the name's place is not followed (error() is then ELOOP).
    bool open(int folder, const char *name, bool followLink)
    {
        // Not blocking: opening a FIFO would otherwise wait for a writer forever.
        const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
        do
            m_fd = ::openat(folder, name, flags);
        while (m_fd < 0 && errno == EINTR);
        m_error = m_fd < 0 ? errno : 0;
        return m_fd >= 0;
    }
    int error() const
    {
        return m_error;
    }
    int descriptor() const
    {
        return m_fd;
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
    int m_error = 0;
#else
    bool open(const QString &path)
    {
        m_file.setFileName(path);
        // Only a regular file: opening a FIFO waits for a writer forever.
        return QFileInfo(path).isFile() && m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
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

PictureRow::PictureRow(ChangeReports::Use reports)
    : m_reports(reports)
{
    m_buffer.resize(InitialBufferBytes);
}

void PictureRow::beginFrame()
{
    if (m_frameDepth++ == 0) {
        ++m_frame;
        takeReports();
    }
}

void PictureRow::takeReports()
{
    using Reading = GlyphFile::Reading;
    const ChangeReports::Changes changes = m_reports.collect();
    if (changes.isEmpty())
        return;
    if (changes.everything) {
        readAllAgain();
        return;
    }
    for (GlyphFile &file : m_files) {
        Reading next = file.reading;
        if (file.watch >= 0 && changes.opened.contains(file.watch))
            next = Reading::EveryDraw;
        else if (file.watch >= 0 && changes.touched.contains(file.watch))
            next = Reading::Next;
        if (file.nameStart > 0 && QByteArrayView(file.nativePath).first(file.nameStart) == m_folderPath &&
            namedIn(changes.names, QByteArrayView(file.nativePath).sliced(file.nameStart)))
            next = Reading::Next; // another file under its name, or none
        if (next != file.reading) {
            unwatch(file);
            file.reading = next;
        }
    }
}

void PictureRow::unwatch(GlyphFile &file)
{
    m_reports.unwatchFile(file.watch);
    file.watch = -1;
}

void PictureRow::readAllAgain()
{
    m_reports.stop();     // every watch with it
    m_reportedFolder = 0; // watched afresh when the folder is next looked at
    for (GlyphFile &file : m_files) {
        file.watch = -1;
        file.reading = GlyphFile::Reading::Next;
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
        GlyphFile file;
        file.nativePath = QFile::encodeName(path);
        // A NUL ends the path where the system reads it, at some other file than the one named.
        file.nameStart = file.nativePath.contains('\0') ? -1 : file.nativePath.lastIndexOf('/') + 1;
        known = m_files.insert(path, std::move(file));
        ++m_filesGeneration;
    }
    recent = {path, &*known, m_filesGeneration};
    return *known;
}

int PictureRow::folderOf(const GlyphFile &file)
{
    if (file.nameStart <= 0)
        return -1;
    const QByteArrayView folder(file.nativePath.constData(), file.nameStart);
    const bool otherPath = folder != m_folderPath;
    // Once a frame, whether the folder held is still the one its path names.
    if (m_folderFrame != m_frame || otherPath) {
        if (otherPath)
            m_folderPath = folder.toByteArray();
        m_folderFrame = m_frame;
        m_folder.follow(m_folderPath);
        if (otherPath || m_folder.generation() != m_reportedFolder) {
            // Nothing known of the files read before stands for the files of this folder.
            readAllAgain();
            m_reportedFolder = m_folder.generation();
            m_reports.watchFolder(m_folder.descriptor());
        }
    }
    return m_folder.descriptor();
}

qsizetype PictureRow::readFile(GlyphFile &file)
{
    using Reading = GlyphFile::Reading;
    ++m_fileReads;
    // Let go of the old watch first, so that this open is not reported as somebody else's.
    unwatch(file);
    if (file.reading == Reading::Unchanged)
        file.reading = Reading::Next;
    if (file.nameStart < 0)
        return -1;
    RawFile raw;
#ifdef Q_OS_UNIX
    const int folder = folderOf(file);
    const bool reported = folder >= 0 && m_reports.watching() && file.reading != Reading::EveryDraw;
    const char *name = file.nativePath.constData() + (folder >= 0 ? file.nameStart : 0);
    if (!raw.open(folder >= 0 ? folder : AT_FDCWD, name, !reported)) {
        if (!reported)
            return -1;
        if (raw.error() == ENOENT) {
            file.reading = Reading::Unchanged; // the folder reports a file put under its name
            return -1;
        }
        if (raw.error() != ELOOP || !raw.open(folder, name, true))
            return -1;
        // A link: what it leads to may be changed where nothing is watched.
        file.reading = Reading::EveryDraw;
    } else if (reported) {
        file.watch = m_reports.watchFile(raw.descriptor());
        file.reading = file.watch >= 0 ? Reading::Unchanged : Reading::EveryDraw;
    }
#else
    if (!raw.open(QFile::decodeName(file.nativePath)))
        return -1;
#endif
    // A file that could not be read whole is tried again at the next draw.
    const auto failed = [&] {
        if (file.reading == Reading::Unchanged) {
            unwatch(file);
            file.reading = Reading::Next;
        }
        return qsizetype(-1);
    };
    qsizetype size = 0;
    for (;;) {
        if (size == m_buffer.size()) {
            if (size > MaxGlyphFileBytes || (size == InitialBufferBytes && !raw.isSmallRegularFile()))
                return failed();
            m_buffer.resize(std::min(2 * size, MaxGlyphFileBytes + 1));
        }
        const qsizetype n = raw.read(m_buffer.data() + size, m_buffer.size() - size);
        if (n < 0)
            return failed();
        if (n == 0)
            break;
        size += n;
        // A regular file hands over everything it has in one read: a short read is its end.
        if (size < m_buffer.size())
            break;
    }
    if (m_buffer.size() > InitialBufferBytes)
        m_buffer.resize(InitialBufferBytes); // what a large file took is not kept
    return size <= MaxGlyphFileBytes ? size : failed();
}

const PictureRow::GlyphFile *PictureRow::current(GlyphFile &file, const Cell &cell)
{
    if (file.frame == m_frame)
        return file.readable ? &file : nullptr;
    if (file.frame != 0 && file.reading == GlyphFile::Reading::Unchanged) {
        // Once a frame, whether the path still names the folder: a folder replaced makes every
        // file be read again, and one that is gone vouches for none of them.
        const bool folderHeld = folderOf(file) >= 0;
        // Nothing done to it since: it holds what it held then, picture or not.
        if (folderHeld && file.reading == GlyphFile::Reading::Unchanged) {
            file.frame = m_frame;
            return file.readable ? &file : nullptr;
        }
    }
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
    readAllAgain();
    m_files.clear();
    ++m_filesGeneration;
    m_keptBytes = 0;
    m_oversizedKept = false;
}
