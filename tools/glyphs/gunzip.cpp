// SPDX-License-Identifier: MIT
#include "glyphs/gunzip.h"

#include <QtEndian>

#include <cstdlib>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GZIP_H
#include FT_SYSTEM_H

namespace {

void *allocate(FT_Memory, long size)
{
    return std::malloc(std::size_t(size));
}

void release(FT_Memory, void *block)
{
    std::free(block);
}

void *reallocate(FT_Memory, long, long size, void *block)
{
    return std::realloc(block, std::size_t(size));
}

QString amount(qsizetype bytes)
{
    constexpr qsizetype MiB = 1024 * 1024;
    return bytes % MiB == 0 ? QStringLiteral("%1 MiB").arg(bytes / MiB)
                            : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

bool IsGzip(QByteArrayView bytes)
{
    return bytes.size() >= 2 && quint8(bytes[0]) == 0x1f && quint8(bytes[1]) == 0x8b;
}

std::optional<QByteArray> Gunzip(QByteArrayView bytes, qsizetype limit, QString *error)
{
    // The smallest gzip file: a ten-byte header, an empty deflate block, and the eight-byte trailer.
    if (!IsGzip(bytes) || bytes.size() < 20) {
        *error = QStringLiteral("is not a gzip file");
        return std::nullopt;
    }
    // zlib writes its output where it is told; one byte past the limit tells a file that fits
    // exactly from one that would go on. Pages of the buffer that are never written cost nothing.
    QByteArray out(limit + 1, Qt::Uninitialized);
    FT_MemoryRec_ memory{nullptr, allocate, release, reallocate};
    FT_ULong size = FT_ULong(out.size());
    const FT_Error failed =
        FT_Gzip_Uncompress(&memory, reinterpret_cast<FT_Byte *>(out.data()), &size,
                           reinterpret_cast<const FT_Byte *>(bytes.data()), FT_ULong(bytes.size()));
    // zlib cannot tell a full buffer from input that ends too soon: both leave it wanting more.
    if (failed == FT_Err_Array_Too_Large) {
        *error = QStringLiteral("is cut short, or inflates to more than %1").arg(amount(limit));
        return std::nullopt;
    }
    if (!failed && size > FT_ULong(limit)) {
        *error = QStringLiteral("inflates to more than %1").arg(amount(limit));
        return std::nullopt;
    }
    if (failed) {
        *error = QStringLiteral("is a damaged gzip file");
        return std::nullopt;
    }
    // The trailer holds the inflated length modulo 2^32: a file cut short, or one whose deflate
    // data ends early, does not match it.
    const quint32 stored = qFromLittleEndian<quint32>(bytes.data() + bytes.size() - 4);
    if (stored != quint32(size)) {
        *error = QStringLiteral("is a damaged gzip file (its length does not match)");
        return std::nullopt;
    }
    return QByteArray(out.constData(), qsizetype(size));
}
