// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

// The characters a picture folder has no picture for, which the banner then shows as blanks. A
// character has a picture when the file the banner would draw it from is there: the glyph named
// for it (A.bmp, _a.bmp, period.bmp), or for a character without such a name its code-point file
// (U+00E9.bmp). Spaces, controls, format characters and unassigned code points are meant to show
// as nothing and are never missing.
class MissingGlyphs
{
public:
    // The characters of text that folder (ending with a separator) has no picture for, each once,
    // in the order the text first uses them. The folder is looked at afresh for what was missing
    // before; a text and folder met last time are not looked through again for the rest.
    const QString &update(const QString &text, const QString &folder);
    const QString &characters() const { return m_missing; }

    static bool hasPicture(char32_t c, const QString &folder);
    // The shell command that draws characters into the set in folder, in the set's own look.
    static QString addingCommand(const QString &characters, const QString &folder);

private:
    QString m_text; // the text last looked through
    QString m_folder;
    QString m_missing;
};
