// SPDX-License-Identifier: MIT
#include "text/filechannel.h"

#include "text/decode.h"

#include <QFileInfo>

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
    // Only a regular file is a text file. A directory opens as a QFile on some platforms and then
    // reads nothing; opening a FIFO waits for a writer forever; a device may never end.
    if (!QFileInfo(path).isFile())
        return false;
    m_file.setFileName(path);
    return m_file.open(QIODevice::ReadOnly);
}

void FileChannel::close()
{
    if (m_file.isOpen())
        m_file.close();
}

std::optional<FileChannel::Bytes> FileChannel::readBytes(qsizetype maxBytes)
{
    if (!m_file.isOpen())
        return std::nullopt;
    Bytes read;
    if (maxBytes < 0) {
        read.bytes = m_file.readAll();
    } else {
        // One byte more than asked for tells whether the file goes on, without trusting its size.
        read.bytes.resize(maxBytes + 1);
        const qint64 got = m_file.read(read.bytes.data(), maxBytes + 1);
        if (got < 0)
            return std::nullopt;
        read.cut = got > maxBytes;
        read.bytes.resize(std::min(qsizetype(got), maxBytes));
    }
    if (m_file.error() != QFileDevice::NoError)
        return std::nullopt;
    return read;
}

std::optional<QString> FileChannel::readText(qsizetype maxBytes)
{
    const std::optional<Bytes> read = readBytes(maxBytes);
    if (!read)
        return std::nullopt;
    return DecodeText(read->bytes, read->cut);
}
