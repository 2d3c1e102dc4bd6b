// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The program's single handle for reading text files. Opening closes whatever was open before,
// so at most one text file is ever held open, whichever command opened it.
class FileChannel
{
public:
    static FileChannel &one();

    // Only a regular file opens, and what is opened is what is checked: a name that leads to a FIFO
    // (or is renamed to one meanwhile), a device or a folder opens nothing, and never waits.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file != nullptr; }

    struct Bytes
    {
        QByteArray bytes;
        bool cut = false; // the file goes on past them
    };

    // The file's bytes from the start, at most maxBytes of them (all when maxBytes is negative).
    std::optional<Bytes> readBytes(qsizetype maxBytes = -1);

    // The same bytes as text, decoded by DecodeText and told whether the read stopped short of the
    // file's end. Nothing else is converted: CR and LF stay as they are.
    std::optional<QString> readText(qsizetype maxBytes = -1);

private:
    FileChannel();
    ~FileChannel();
    // Up to size bytes from where the last read ended: how many, 0 at the end, -1 on a failure.
    qsizetype readSome(char *data, qsizetype size);

    // The system's own handle (filechannel_posix.cpp, filechannel_std.cpp), opened by the system's
    // own name for the file (see text/filenames.h), which QFile cannot always take.
    struct File;
    std::unique_ptr<File> m_file;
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
