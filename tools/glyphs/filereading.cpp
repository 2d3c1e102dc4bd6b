// SPDX-License-Identifier: MIT
#include "glyphs/filereading.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Reads a file whole into memory, or says why not, under one limit. On Unix a single descriptor
// serves for opening, judging the kind and reading, so all three concern the same file; elsewhere
// QFile does the work. Both ways may read up to limit + 1 bytes: the one byte too many is how the
// check at the end knows a file is too large when its stated size did not show it.
FileContents ReadFileWithin(const QString &path, qint64 limit)
{
    FileContents read;
#ifdef Q_OS_UNIX
    // Takes errno as it stands, so it must be called straight after the call that failed.
    const auto unreadable = [&read] {
        read.refusal = FileContents::Refusal::Unreadable;
        read.why = QString::fromLocal8Bit(std::strerror(errno));
        return read;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return unreadable();
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // What was opened is what is judged, not what the name led to a moment before.
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return unreadable();
    if (S_ISDIR(info.st_mode)) {
        read.refusal = FileContents::Refusal::Folder;
        return read;
    }
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        read.refusal = FileContents::Refusal::Pipe;
        return read;
    }
    if (S_ISREG(info.st_mode) && info.st_size > limit) {
        read.refusal = FileContents::Refusal::TooLarge;
        return read;
    }
    // A device is read as it comes, waiting for it as need be.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return unreadable();
    // The spare byte lets the end of the file show without growing the buffer: for 1000 bytes it
    // holds 1001, so once 1000 are in there is still room for the read that returns 0.
    read.bytes.resize(
        qsizetype(std::min<qint64>(limit + 1, S_ISREG(info.st_mode) ? info.st_size + 1 : 65536)));
    qsizetype filled = 0;
    while (filled <= limit) {
        // As filled is at most limit here, a full buffer is still shorter than limit + 1 and the
        // resize makes it longer. Without room, read would be asked for 0 bytes and its 0 taken
        // for the end of the file.
        if (filled == read.bytes.size())
            read.bytes.resize(qsizetype(std::min<qint64>(limit + 1, qint64(read.bytes.size()) * 2)));
        const ssize_t n = ::read(fd, read.bytes.data() + filled, std::size_t(read.bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable();
        if (n == 0)
            break;
        filled += n;
    }
    read.bytes.truncate(filled);
#else
    QFile file(path);
    if (QFileInfo(path).isDir()) {
        read.refusal = FileContents::Refusal::Folder;
        return read;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        read.refusal = FileContents::Refusal::Unreadable;
        read.why = file.errorString();
        return read;
    }
    if (file.size() > limit) {
        read.refusal = FileContents::Refusal::TooLarge;
        return read;
    }
    read.bytes = file.read(limit + 1);
#endif
    if (read.bytes.size() > limit) {
        read.bytes.clear();
        read.refusal = FileContents::Refusal::TooLarge;
    }
    return read;
}
