// SPDX-License-Identifier: MIT
#include "text/filechannel.h"

#include "text/decode.h"

#include <algorithm>

// Reads the open file chunk by chunk through readSome, trims the result to the caller's limit and
// notes whether more followed. Text takes the same path, the note telling DecodeText that a
// character may be split at the end. With no file open, both reads return nothing.
FileChannel &FileChannel::one()
{
    static FileChannel channel;
    return channel;
}

std::optional<FileChannel::Bytes> FileChannel::readBytes(qsizetype maxBytes)
{
    if (!isOpen())
        return std::nullopt;
    Bytes read;
    // One byte more than asked for tells whether the file goes on, without trusting its size.
    constexpr qsizetype Chunk = 64 * 1024;
    // With maxBytes 10 the limit is 11: an eleventh byte proves the file longer and is dropped
    // again below.
    const qsizetype limit = maxBytes < 0 ? -1 : maxBytes + 1;
    while (limit < 0 || read.bytes.size() < limit) {
        const qsizetype want = limit < 0 ? Chunk : std::min(Chunk, limit - read.bytes.size());
        const qsizetype had = read.bytes.size();
        read.bytes.resize(had + want);
        qsizetype got = 0;
        // A read may return fewer bytes than asked before the end, so only 0 counts as the end.
        while (got < want) {
            const qsizetype n = readSome(read.bytes.data() + had + got, want - got);
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            got += n;
        }
        read.bytes.resize(had + got);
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
