// SPDX-License-Identifier: MIT
#include "text/filechannel.h"

#include "text/decode.h"
#include "text/filenames.h"

#include <algorithm>

FileChannel &FileChannel::one()
{
    static FileChannel channel;
    return channel;
}

bool FileChannel::open(const QString &path)
{
    close();
    if (path.isEmpty())
        return false;
    // Only a regular file is a text file. A directory may open and then read nothing; opening a
    // FIFO waits for a writer forever; a device may never end.
    if (!IsRegularFile(path))
        return false;
    m_file.open(SystemPath(path), std::ios::in | std::ios::binary);
    return m_file.is_open();
}

void FileChannel::close()
{
    if (m_file.is_open())
        m_file.close();
    m_file.clear();
}

std::optional<FileChannel::Bytes> FileChannel::readBytes(qsizetype maxBytes)
{
    if (!m_file.is_open())
        return std::nullopt;
    Bytes read;
    // One byte more than asked for tells whether the file goes on, without trusting its size.
    constexpr qsizetype Chunk = 64 * 1024;
    const qsizetype limit = maxBytes < 0 ? -1 : maxBytes + 1;
    while (limit < 0 || read.bytes.size() < limit) {
        const qsizetype want = limit < 0 ? Chunk : std::min(Chunk, limit - read.bytes.size());
        const qsizetype had = read.bytes.size();
        read.bytes.resize(had + want);
        m_file.read(read.bytes.data() + had, std::streamsize(want));
        const qsizetype got = qsizetype(m_file.gcount());
        read.bytes.resize(had + got);
        if (m_file.bad())
            return std::nullopt;
        if (got < want)
            break; // the end of the file
    }
    if (maxBytes >= 0 && read.bytes.size() > maxBytes) {
        read.cut = true;
        read.bytes.resize(maxBytes);
    }
    return read;
}

std::optional<QString> FileChannel::readText(qsizetype maxBytes)
{
    const std::optional<Bytes> read = readBytes(maxBytes);
    if (!read)
        return std::nullopt;
    return DecodeText(read->bytes, read->cut);
}
