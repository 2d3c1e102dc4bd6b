// SPDX-License-Identifier: MIT
#include "text/filechannel.h"
#include "text/filenames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A descriptor, opened without waiting and then asked what it is: a check of the name before the
// open would leave a moment in which a FIFO put in the file's place makes the open wait for a
// writer, with the banner frozen and deaf to signals.
struct FileChannel::File
{
    int fd;
    ~File() { ::close(fd); }
};

FileChannel::FileChannel() = default;
FileChannel::~FileChannel() = default;

bool FileChannel::open(const QString &path)
{
    close();
    if (path.isEmpty())
        return false;
    const QByteArray native = FileNameToSystem(path);
    // A NUL would end the name where the system reads it, at some other file than the one named.
    if (native.contains('\0'))
        return false;
    int fd;
    do
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    m_file.reset(new File{fd});
    return true;
}

void FileChannel::close()
{
    m_file.reset();
}

qsizetype FileChannel::readSome(char *data, qsizetype size)
{
    ssize_t n;
    do
        n = ::read(m_file->fd, data, std::size_t(size));
    while (n < 0 && errno == EINTR);
    return n;
}
