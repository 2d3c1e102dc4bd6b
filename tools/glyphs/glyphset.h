// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

// One file of a complete picture folder and the character its picture shows.
struct GlyphEntry
{
    char32_t ch;
    QString fileName;
};

// Every file name GlyphFileName gives, once each, in the order of GlyphFileNames, with the
// character it shows. Then a file named by its code point for each extra character the banner
// would look for under one, in the order given.
QList<GlyphEntry> GlyphSetEntries(const QList<char32_t> &extra = {});

// Writes one picture to path; on failure returns false and says why in *error.
using GlyphSaver = std::function<bool(const QImage &picture, const QString &path, QString *error)>;

// Writes an uncompressed 24-bit Windows bitmap.
bool SaveBmp(const QImage &picture, const QString &path, QString *error);

// How a folder steps into another's place.
enum class SwapResult {
    Swapped,
    // The system cannot swap two folders in one step; nothing changed.
    Unsupported,
    Failed,
};

// The default operations: a hard link (a copy where the system refuses one), a rename that never
// replaces, and renameat2's exchange where the system has it.
bool KeepEntry(const QString &from, const QString &to);
bool MoveEntry(const QString &from, const QString &to);
SwapResult SwapFolders(const QString &a, const QString &b);

// The file operations a set is written with; tests make them fail, or stop the run part-way.
struct GlyphFileOps
{
    GlyphSaver save = SaveBmp;
    // Gives the new folder an entry of the old one: a hard link, else a copy.
    std::function<bool(const QString &from, const QString &to)> keep = KeepEntry;
    // Renames a file or folder, never over an existing one.
    std::function<bool(const QString &from, const QString &to)> move = MoveEntry;
    // Puts each of two folders in the other's place at once.
    std::function<SwapResult(const QString &a, const QString &b)> swap = SwapFolders;
    // Asked between files: true stops the run with the folder as it was.
    std::function<bool()> interrupted = [] { return false; };
};

enum class WriteResult {
    Written,
    // outDir already holds glyph files and force was not given; nothing was written.
    WouldReplace,
    Failed,
    // ops.interrupted said to stop; outDir is as it was.
    Interrupted,
};

// Writes into a folder the set is being built in, once its pictures are there: the manifest and the
// notices. On failure false and a one-line reason.
using SetFinisher = std::function<bool(const QString &folder, QString *error)>;

// Writes the files of entries into outDir, creating it and its missing parents; finish then adds
// what else the set holds. All or nothing, whatever stops the run: the new set is built in a
// hidden folder beside outDir (every other entry of outDir carried over, glyph files it keeps as
// hard links) and steps into outDir's place in one rename, the old set going with it. Existing
// glyph files are replaced only with force. One run at a time writes a folder; what an interrupted
// run left beside it is put right first. Unless the set was written, *error holds a one-line
// reason.
WriteResult WriteGlyphSet(const QString &outDir, const QList<GlyphEntry> &entries,
                          const std::function<QImage(char32_t)> &draw, bool force, QString *error,
                          const GlyphFileOps &ops = {}, const SetFinisher &finish = {});

// Puts right what a run on outDir that was killed left beside it, if anything: its half-built set
// is thrown away, an old set it had moved aside is put back. False, with a reason, when another run
// is writing the folder or the leftovers cannot be cleared.
bool RecoverGlyphSet(const QString &outDir, QString *error);

// The names beside outDir a run uses; tests look for them.
struct SetFolderNames
{
    QString target;  // outDir, its links resolved
    QString lock;    // held while a run writes
    QString staging; // the new set while it is built
    QString aside;   // the old set, where the system cannot swap folders in one step
};
SetFolderNames SetFolderNamesOf(const QString &outDir);
