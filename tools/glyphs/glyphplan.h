// SPDX-License-Identifier: MIT
#pragma once

#include "glyphs/glyphset.h"
#include "glyphs/importedset.h"
#include "glyphs/manifest.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a run of vantrel-glyphs is to write, decided before a file is touched: the set (the look
// asked for, merged with the set already in the folder) and, once its fonts are read, the files
// and how each is drawn.

// What the command line asked for. The look options it did not give come from the set's manifest,
// or else from their defaults.
struct GlyphOptions
{
    GlyphManifest given;
    bool styleGiven = false;
    bool colourGiven = false;
    bool backgroundGiven = false;
    bool sizeGiven = false;
    bool fontGiven = false;
    bool importGiven = false;
    bool licenceGiven = false;
    bool charsGiven = false;
    QString outDir;
    QString sheet;
    bool force = false;
    // Said once the set is known to be drawn, so that a refusal stays one line.
    QStringList warnings;
};

// Why a set cannot be made: the line the user is told, and whether the command line asked for
// what cannot be (else the fonts or the folder stand in the way).
struct PlanFailure
{
    QString reason;
    bool usage = true;
};

// The set to draw: the look from the command line, what it leaves out from the manifest of the set
// already in the folder (if any), and the characters of both. Nothing when the two cannot go
// together.
std::optional<GlyphManifest> ResolveSet(const GlyphOptions &options,
                                        const std::optional<GlyphManifest> &manifest, PlanFailure *failure);

// Adds the characters the text files use, read as the banner reads them, to chars, in order, each
// once. On failure a one-line reason in *error.
bool ReadCharsFrom(const QStringList &paths, QList<char32_t> &chars, QString *error);

// The files to write and how to draw them, once the fonts are known.
struct GlyphPlan
{
    QList<GlyphEntry> entries;
    std::function<QImage(char32_t)> draw;
    QList<char32_t> missing;  // asked for, but no font has them
    QList<char32_t> tooLarge; // a font has them, but they would be cut
    std::optional<ImportedSet> imported;
    QString notices; // of an imported set's fonts
    // Said after the command line's warnings.
    QStringList warnings;
};

// The plan of a resolved set, drawn or imported; an imported set takes the scale its fonts are laid
// out at. scaleGiven: the scale was asked for in this run. What is to be said as the fonts are
// chosen and read (lines such as "no installed font has U+13000, skipped") goes into *notes, in
// order, on failure too.
std::optional<GlyphPlan> PlanGlyphSet(GlyphManifest &set, bool scaleGiven, QStringList *notes,
                                      PlanFailure *failure);
