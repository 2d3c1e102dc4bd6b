// SPDX-License-Identifier: MIT
#include "feed/plainfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Feed {

namespace {

// Reads a whole regular file into memory under a size cap. One descriptor is opened, judged by
// fstat and read until the end of the file or one byte past the cap; that extra byte tells a file
// of exactly maxBytes from a larger one. The status starts as Failed, so the error paths only add
// the system's words.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PlainFile readPlainFile(const QString &path, qint64 maxBytes)
{
    PlainFile file;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        file.error = systemError(errno);
        return file;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        file.error = systemError(errno);
    } else if (S_ISDIR(info.st_mode)) {
        file.status = PlainFile::Status::Folder;
    } else if (!S_ISREG(info.st_mode)) {
        file.status = PlainFile::Status::NotPlain;
    } else {
        // Whatever size it claims: it may grow while it is read.
        QByteArray bytes;
        // With maxBytes 100, a file of 10 bytes gets a buffer of 11, so the read that finds its
        // end needs no growth.
        bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(info.st_size, 0), maxBytes) + 1));
        qsizetype have = 0;
        for (;;) {
            if (have == bytes.size()) {
                if (have > maxBytes)
                    break;
                bytes.resize(qsizetype(std::min<qint64>(qint64(have) * 2 + 4096, maxBytes + 1)));
            }
            const ssize_t got = ::read(fd, bytes.data() + have, std::size_t(bytes.size() - have));
            // A signal cut the read short before any byte came; the same read is tried again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                // Taken before close, which may change errno.
                file.error = systemError(errno);
                ::close(fd);
                return file;
            }
            if (got == 0)
                break;
            have += got;
        }
        if (have > maxBytes) {
            file.status = PlainFile::Status::TooLarge;
        } else {
            bytes.truncate(have);
            file.bytes = std::move(bytes);
            file.status = PlainFile::Status::Read;
        }
    }
    ::close(fd);
    return file;
}

} // namespace Feed
