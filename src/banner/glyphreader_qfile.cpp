// SPDX-License-Identifier: MIT
#include "banner/glyphreader.h"
#include "banner/wholeread.h"

#include <QFile>
#include <QFileInfo>

// Whole paths through QFile, wherever the system has no way to open a file within a folder held
// open: every read opens, reads and closes the file the path names then.

namespace {

struct OpenFile
{
    QFile &file;
    qsizetype readAt(char *data, qsizetype size, qsizetype offset) const
    {
        // Read in order from the start, so the offset is always where the file stands.
        Q_ASSERT(offset == file.pos());
        Q_UNUSED(offset);
        return file.read(data, size);
    }
    qint64 size() const { return file.size(); }
};

} // namespace

struct GlyphReader::Held
{};

GlyphReader::GlyphReader() = default;

GlyphReader::~GlyphReader() = default;

bool GlyphReader::holdsFiles()
{
    return false;
}

void GlyphReader::newFrame() {}

void GlyphReader::release() {}

qsizetype GlyphReader::read(Place &file, QByteArray &buffer)
{
    if (file.m_nameStart < 0)
        return -1;
    // Only a regular file: opening a FIFO waits for a writer forever.
    if (!QFileInfo(file.m_path).isFile())
        return -1;
    QFile open(file.m_path);
    if (!open.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    OpenFile reading{open};
    return ReadWhole(reading, buffer);
}
