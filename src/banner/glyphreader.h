// SPDX-License-Identifier: MIT
#pragma once

#include "text/filenames.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

// Reads glyph files whole, each as it is on disk at the moment it is read: nothing read before
// ever stands for a file. Where the system opens files relative to a folder (POSIX), the folder in
// use is held open and looked up by its path once a frame, and its files stay open between reads;
// each read first makes sure that the name still leads to the very file held (not another put in
// its place, by a rename, a link, a mount or another folder) and reads it from its start.
// Elsewhere each read opens the whole path, reads and closes it.
class GlyphReader
{
public:
    // Glyphs are a few kilobytes; anything far larger is no glyph and is refused.
    static constexpr qsizetype MaxFileBytes = 4 * 1024 * 1024;

    // One file as the reader knows it between reads; the caller keeps one for each file it reads.
    class Place
    {
    public:
        explicit Place(const QString &path)
            : m_path(path)
            , m_native(FileNameToSystem(path))
        {
            // A NUL ends the path where the system reads it, at some other file than the one named.
            m_nameStart = m_native.contains('\0') ? -1 : m_native.lastIndexOf('/') + 1;
        }

    private:
        friend class GlyphReader;
        QString m_path;
        QByteArray m_native;     // the path as the system takes it, encoded once
        qsizetype m_nameStart;   // where the name begins after its folder; -1: names no file
        int m_slot = -1;         // where the reader holds the file open, if it does
        quint64 m_slotOwner = 0; // whose the slot is: it may have been given to another file since
    };

    GlyphReader();
    ~GlyphReader();
    GlyphReader(const GlyphReader &) = delete;
    GlyphReader &operator=(const GlyphReader &) = delete;

    // Whether a folder and its files are held open between reads; false for whole-path reads.
    static bool holdsFiles();

    // The reads from here on are of a new frame: a folder's path is looked up again at its first.
    void newFrame();
    // Reads the regular file into buffer from its start, growing the buffer as needed. The file's
    // size, or -1 when it cannot be opened, is no regular file or is larger than MaxFileBytes.
    qsizetype read(Place &file, QByteArray &buffer);
    // Lets go of every file and folder held; they are opened again at their next read.
    void release();

private:
    struct Held;
    std::unique_ptr<Held> m_held;
};
