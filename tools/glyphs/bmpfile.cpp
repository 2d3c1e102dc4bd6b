// SPDX-License-Identifier: MIT
#include "glyphs/bmpfile.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Turns a picture into the bytes of a BMP file in memory, and puts finished bytes on disk.
// EncodeBmp touches no file and WriteNewFile knows nothing of the format, so a caller encodes
// first and hands over the complete array. The two share no state.
constexpr int FileHeader = 14;
constexpr int InfoHeader = 40;

void put16(char *at, quint16 value)
{
    // Fields sit at offsets such as 2 and 10, which are not multiples of four; qToLittleEndian
    // accepts an unaligned address.
    qToLittleEndian(value, at);
}

void put32(char *at, quint32 value)
{
    qToLittleEndian(value, at);
}

} // namespace

QByteArray EncodeBmp(const QImage &image)
{
    const QImage picture = image.convertToFormat(QImage::Format_RGB32);
    const int width = picture.width();
    const int height = picture.height();
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) / 4 *
    // 4 gives 16.
    const int stride = (width * 3 + 3) / 4 * 4;
    const int offset = FileHeader + InfoHeader;
    // Zero-filled, so the row padding and the header fields not set below stay zero.
    QByteArray bytes(offset + stride * height, '\0');
    char *p = bytes.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, quint32(bytes.size()));
    put32(p + 10, quint32(offset));
    put32(p + 14, InfoHeader);
    put32(p + 18, quint32(width));
    put32(p + 22, quint32(height)); // positive: the rows run bottom up
    put16(p + 26, 1);               // planes
    put16(p + 28, 24);              // bits a pixel
    put32(p + 30, 0);               // BI_RGB, no compression
    put32(p + 34, quint32(stride * height));
    put32(p + 38, quint32(picture.dotsPerMeterX()));
    put32(p + 42, quint32(picture.dotsPerMeterY()));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(height - 1 - y));
        auto *out = reinterpret_cast<quint8 *>(p + offset + y * stride);
        for (int x = 0; x < width; ++x) {
            *out++ = quint8(qBlue(line[x]));
            *out++ = quint8(qGreen(line[x]));
            *out++ = quint8(qRed(line[x]));
        }
    }
    return bytes;
}

bool WriteNewFile(const QString &path, const QByteArray &bytes, QString *error)
{
#ifdef Q_OS_UNIX
    // QFile would look the path up before and after opening it: three calls more a file.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    qsizetype written = 0;
    // A write may take only part of the bytes, so each round goes on from what is already written.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing is reported as a full disk, since errno is not set then. The
        // reason is read before close, which may change errno.
        if (n <= 0) {
            *error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            ::close(fd);
            return false;
        }
        written += n;
    }
    // Some file systems report a failed write only on closing, so success waits for this.
    if (::close(fd) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
#else
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
#endif
}
