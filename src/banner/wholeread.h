// SPDX-License-Identifier: MIT
#pragma once

#include "banner/glyphreader.h"

#include <QByteArray>

#include <algorithm>

// Reads an open file whole into buffer from its start: file.readAt(data, size, offset) gives the
// bytes read (0 at the end, -1 on failure) and file.size() what the file holds, or -1. A regular
// file hands over everything it has in one read, so a short read is its end; only a file that
// fills the buffer is asked its size, so that a large one is refused before it is read.
template<typename File>
qsizetype ReadWhole(File &file, QByteArray &buffer)
{
    qsizetype size = 0;
    bool sizeKnown = false;
    for (;;) {
        if (size == buffer.size()) {
            if (size > GlyphReader::MaxFileBytes)
                return -1;
            if (!sizeKnown) {
                const qint64 total = file.size();
                if (total < 0 || total > GlyphReader::MaxFileBytes)
                    return -1;
                sizeKnown = true;
            }
            buffer.resize(std::min(2 * std::max(size, qsizetype(4096)), GlyphReader::MaxFileBytes + 1));
        }
        const qsizetype n = file.readAt(buffer.data() + size, buffer.size() - size, size);
        if (n < 0)
            return -1;
        size += n;
        if (n == 0 || size < buffer.size())
            break;
    }
    return size <= GlyphReader::MaxFileBytes ? size : -1;
}
