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
};

// The manifest of the set in folder. Nothing, with *error empty, when the folder has none; nothing
// with a reason when it has one that cannot be read.
std::optional<GlyphManifest> ReadManifest(const QString &folder, QString *error);

// Writes the manifest into folder, replacing the one there at once or not at all.
bool WriteManifest(const QString &folder, const GlyphManifest &manifest, QString *error);

// Characters as ranges in the syntax --chars takes: U+00A0-U+00FF,U+20AC.
QString CharRanges(QList<char32_t> chars);
