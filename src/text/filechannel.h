// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <fstream>
#include <optional>

// The program's single handle for reading text files. Opening closes whatever was open before,
// so at most one text file is ever held open, whichever command opened it.
class FileChannel
{
public:
    static FileChannel &one();

    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file.is_open(); }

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
    FileChannel() = default;
    // By the system's own name for the file (see text/filenames.h), which QFile cannot always take.
    std::ifstream m_file;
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
