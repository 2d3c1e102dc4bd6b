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

// The file operations a set is written with; tests make them fail.
struct GlyphFileOps
{
    GlyphSaver save = SaveBmp;
    // Renames a file, never over an existing one.
    std::function<bool(const QString &from, const QString &to)> move =
        [](const QString &from, const QString &to) { return QFile::rename(from, to); };
};

enum class WriteResult {
    Written,
    // outDir already holds glyph files and force was not given; nothing was written.
    WouldReplace,
    Failed,
};

// Writes the files of entries into outDir, creating it and its missing parents. The set is drawn
// into a temporary folder first and moved into place only once every file is written, so a
// failure leaves outDir as it was (and removes any folder this call created). Existing glyph files
// are replaced only with force; other files in outDir are left alone. Unless the set was written,
// *error holds a one-line reason.
WriteResult WriteGlyphSet(const QString &outDir, const QList<GlyphEntry> &entries,
                          const std::function<QImage(char32_t)> &draw, bool force, QString *error,
                          const GlyphFileOps &ops = {});
