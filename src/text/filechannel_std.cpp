// SPDX-License-Identifier: MIT
#include "text/filechannel.h"
#include "text/filenames.h"

#include <fstream>

// Where the system has no descriptor to ask after the open, the name is checked first.
struct FileChannel::File
{
    std::ifstream stream;
};

FileChannel::FileChannel() = default;
FileChannel::~FileChannel() = default;

bool FileChannel::open(const QString &path)
{
    close();
    if (path.isEmpty() || !IsRegularFile(path))
        return false;
    auto file = std::make_unique<File>();
    file->stream.open(SystemPath(path), std::ios::in | std::ios::binary);
    if (!file->stream.is_open())
        return false;
    m_file = std::move(file);
    return true;
}

void FileChannel::close()
{
    m_file.reset();
}

qsizetype FileChannel::readSome(char *data, qsizetype size)
{
    std::ifstream &stream = m_file->stream;
    stream.read(data, std::streamsize(size));
    if (stream.bad())
        return -1;
    return qsizetype(stream.gcount());
}
