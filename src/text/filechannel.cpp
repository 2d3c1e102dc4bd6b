#include "text/filechannel.h"

#include <QFileInfo>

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

std::optional<QString> FileChannel::readAll(qsizetype maxChars)
{
    if (!m_file.isOpen())
        return std::nullopt;
    QByteArray bytes;
    if (maxChars < 0) {
        bytes = m_file.readAll();
    } else {
        bytes.resize(maxChars);
        const qint64 got = m_file.read(bytes.data(), maxChars);
        if (got < 0)
            return std::nullopt;
        bytes.resize(got);
    }
    if (m_file.error() != QFileDevice::NoError)
        return std::nullopt;
    return QString::fromLatin1(bytes);
}
