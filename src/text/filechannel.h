#pragma once

#include <QFile>
#include <QString>

#include <optional>

// The program's single handle for reading text files. Opening closes whatever was open before,
// so at most one text file is ever held open, whichever command opened it.
class FileChannel
{
public:
    static FileChannel &one();

    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }

    // The file's bytes from the start, one Latin-1 character per byte, at most maxChars of them
    // (all when maxChars is negative). Nothing is converted: CR and LF stay as they are.
    std::optional<QString> readAll(qsizetype maxChars = -1);

private:
    FileChannel() = default;
    QFile m_file;
};

// Closes the channel when the scope that opened it ends, however it ends.
class ChannelGuard
{
public:
    ChannelGuard() = default;
    ~ChannelGuard() { FileChannel::one().close(); }
    ChannelGuard(const ChannelGuard &) = delete;
    ChannelGuard &operator=(const ChannelGuard &) = delete;
};
