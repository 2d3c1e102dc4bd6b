// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// How a glyph set was drawn, kept in its folder, so that a later run adds missing files in the
// same look and --force redraws the whole set as it was made.
struct GlyphManifest
{
    static constexpr QStringView FileName = u"vantrel-glyphs.ini";

    QString style; // led, font or pixel
    QColor foreground;
    QColor background;
    QSize size;
    // An outline font's family (font and led styles); empty for the default.
    QString font;
    bool bold = false;
    // The bitmap fonts imported, as absolute paths in the order given, and the scale they were
    // drawn at; the licence files given beside them.
    QStringList imports;
    int scale = 0;
    QStringList licenceFiles;
    // The characters beyond the 94 named ones; allChars: every character the fonts have.
    QList<char32_t> chars;
    bool allChars = false;

    // The look alone, the characters left out.
    bool sameLook(const GlyphManifest &other) const;
    bool operator==(const GlyphManifest &other) const = default;
};

// The manifest of the set in folder. Nothing, with *error empty, when the folder has none; nothing
// with a reason when it has one that cannot be read.
std::optional<GlyphManifest> ReadManifest(const QString &folder, QString *error);

// Writes the manifest into folder, replacing the one there at once or not at all. Messages call the
// folder shownAs, where given.
bool WriteManifest(const QString &folder, const GlyphManifest &manifest, QString *error,
                   const QString &shownAs = {});

// The limits of a look, the same whether the command line or a manifest gives it: a picture's
// side, and a whole scale factor no picture of that size could need more of.
namespace LookLimits {
constexpr int Side = 1024;
constexpr int Scale = 64;
} // namespace LookLimits

// WIDTHxHEIGHT, each from 1 to LookLimits::Side; nothing for anything else.
std::optional<QSize> ParseGlyphSize(const QString &text);
// A whole scale from 1 to LookLimits::Scale; nothing for anything else.
std::optional<int> ParseGlyphScale(const QString &text);

// Characters as ranges in the syntax --chars takes: U+00A0-U+00FF,U+20AC.
QString CharRanges(QList<char32_t> chars);
