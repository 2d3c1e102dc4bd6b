// SPDX-License-Identifier: MIT
#include "glyphs/manifest.h"

#include "banner/glyphname.h"
#include "glyphs/charset.h"
#include "glyphs/glyphstyle.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>

namespace {

// Keeps the look and characters of a glyph set in an INI file in its folder, and reads them back
// through the parsers the command line uses. WriteManifest leaves out optional values that are
// unset, and ReadManifest takes their absence as the default. What sizeText and CharRanges write,
// ParseGlyphSize and ParseCharList have to read back, so a change to one side needs the same
// change to the other.
QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

std::optional<QSize> ParseGlyphSize(const QString &text)
{
    // "20x26" gives two parts. "20x26x3" gives three and "20X26" just one, as the split minds
    // case, so both are refused.
    const QStringList parts = text.split(u'x');
    if (parts.size() != 2)
        return std::nullopt;
    bool okWidth = false;
    bool okHeight = false;
    const QSize size(parts[0].toInt(&okWidth), parts[1].toInt(&okHeight));
    // A part that is no number, or too big for an int, clears its flag. The limits are inclusive:
    // 1024 passes as a side and 1025 does not.
    if (!okWidth || !okHeight || size.width() < 1 || size.height() < 1 || size.width() > LookLimits::Side ||
        size.height() > LookLimits::Side)
        return std::nullopt;
    return size;
}

std::optional<int> ParseGlyphScale(const QString &text)
{
    bool ok = false;
    const int scale = text.toInt(&ok);
    // Zero has to be refused, since a scale of 0 in GlyphManifest stands for none given.
    if (!ok || scale < 1 || scale > LookLimits::Scale)
        return std::nullopt;
    return scale;
}

bool GlyphManifest::sameLook(const GlyphManifest &other) const
{
    // The licence files are left out as well, as they do not change a picture. The imports compare
    // in order, because an earlier font wins over a later one.
    return style == other.style && foreground == other.foreground && background == other.background &&
           size == other.size && font == other.font && bold == other.bold && imports == other.imports &&
           scale == other.scale;
}

QString CharRanges(QList<char32_t> chars)
{
    // The list is the function's own copy, so sorting leaves the caller's alone. Sorting comes
    // first because unique drops only neighbouring duplicates.
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    QStringList ranges;
    for (qsizetype i = 0; i < chars.size();) {
        // Moves j to the end of the run that starts at i. Code points 43, 41, 42, 41 and 20AC
        // (hex) come out as U+0041-U+0043,U+20AC; an empty list gives an empty string.
        qsizetype j = i;
        while (j + 1 < chars.size() && chars[j + 1] == chars[j] + 1)
            ++j;
        ranges.append(j == i ? CodePointName(chars[i])
                             : CodePointName(chars[i]) + u'-' + CodePointName(chars[j]));
        // The loop header has no step of its own; this jump past the run is what moves it on.
        i = j + 1;
    }
    return ranges.join(u',');
}

std::optional<GlyphManifest> ReadManifest(const QString &folder, QString *error)
{
    // Cleared first, because an empty error beside an empty result means that the folder has no
    // manifest.
    error->clear();
    const QString path = QDir(folder).filePath(GlyphManifest::FileName.toString());
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QSettings ini(path, QSettings::IniFormat);
    const auto bad = [&](const QString &what) {
        // What the file says is quoted on one line, whatever line breaks its values hold.
        *error = QStringLiteral("the set's manifest %1 %2").arg(path, what.simplified());
        return std::nullopt;
    };
    if (ini.status() != QSettings::NoError)
        return bad(QStringLiteral("cannot be read"));
    // A missing version reads as 0 and is refused too.
    if (ini.value(QStringLiteral("version")).toInt() != 1)
        return bad(QStringLiteral("is of an unknown version"));
    // What the file says goes through the checks the command line's options do: a manifest is
    // a file anyone may have edited.
    GlyphManifest m;
    // Read before the style, since the styles allowed depend on whether there are imports: pixel
    // needs them and font rules them out.
    m.imports = ini.value(QStringLiteral("import")).toStringList();
    m.style = ini.value(QStringLiteral("style")).toString();
    const bool styleKnown = m.imports.isEmpty() ? (m.style == u"led" || m.style == u"font")
                                                : (m.style == u"led" || m.style == u"pixel");
    if (!styleKnown)
        return bad(QStringLiteral("is damaged: style \"%1\" does not go with its fonts").arg(m.style));
    for (const auto &[key, into] :
         {std::pair{"color", &m.foreground}, std::pair{"background", &m.background}}) {
        const QString text = ini.value(QLatin1String(key)).toString();
        const std::optional<QColor> parsed = ParseColour(text);
        if (!parsed)
            return bad(QStringLiteral("is damaged: bad colour \"%1\"").arg(text));
        *into = *parsed;
    }
    // Such a set would show nothing but background.
    if (m.foreground == m.background)
        return bad(QStringLiteral("is damaged: the characters are in the background's colour"));
    const QString size = ini.value(QStringLiteral("size")).toString();
    const std::optional<QSize> parsedSize = ParseGlyphSize(size);
    if (!parsedSize)
        return bad(QStringLiteral("is damaged: bad size \"%1\"").arg(size));
    m.size = *parsedSize;
    m.font = ini.value(QStringLiteral("font")).toString();
    m.bold = ini.value(QStringLiteral("bold")).toBool();
    // WriteManifest records a scale only beside imports, so without them none is asked for and
    // m.scale stays 0.
    if (!m.imports.isEmpty()) {
        const QString scale = ini.value(QStringLiteral("scale")).toString();
        const std::optional<int> parsedScale = ParseGlyphScale(scale);
        if (!parsedScale)
            return bad(QStringLiteral("is damaged: bad scale \"%1\"").arg(scale));
        m.scale = *parsedScale;
    }
    m.licenceFiles = ini.value(QStringLiteral("licence-file")).toStringList();
    m.allChars = ini.value(QStringLiteral("all-chars")).toBool();
    const QString chars = ini.value(QStringLiteral("chars")).toString();
    if (!chars.isEmpty()) {
        QString why;
        const std::optional<QList<char32_t>> list = ParseCharList(chars, &why);
        if (!list)
            return bad(QStringLiteral("is damaged: ") + why);
        m.chars = *list;
    }
    return m;
}

bool WriteManifest(const QString &folder, const GlyphManifest &manifest, QString *error,
                   const QString &shownAs)
{
    // The folder may be one still being built, as in main, so messages can name the folder the
    // user gave instead.
    const QString named = shownAs.isEmpty() ? folder : shownAs;
    // QSettings writes a file of its own choosing in place; the manifest is made beside the set and
    // then replaces the old one, so a failure leaves the old one whole.
    const QString path = QDir(folder).filePath(GlyphManifest::FileName.toString());
    const QString draft = path + QStringLiteral(".new");
    // QSettings loads a file that is already there and keeps its keys. A draft left by a killed
    // run could otherwise pass on a font or bold entry this set does not have.
    QFile::remove(draft);
    {
        // The block ends the QSettings object before the draft is renamed, so it cannot write to
        // the old name afterwards.
        QSettings ini(draft, QSettings::IniFormat);
        ini.setValue(QStringLiteral("version"), 1);
        ini.setValue(QStringLiteral("style"), manifest.style);
        ini.setValue(QStringLiteral("color"), manifest.foreground.name());
        ini.setValue(QStringLiteral("background"), manifest.background.name());
        ini.setValue(QStringLiteral("size"), sizeText(manifest.size));
        if (!manifest.font.isEmpty())
            ini.setValue(QStringLiteral("font"), manifest.font);
        if (manifest.bold)
            ini.setValue(QStringLiteral("bold"), true);
        if (!manifest.imports.isEmpty()) {
            ini.setValue(QStringLiteral("import"), manifest.imports);
            ini.setValue(QStringLiteral("scale"), manifest.scale);
        }
        if (!manifest.licenceFiles.isEmpty())
            ini.setValue(QStringLiteral("licence-file"), manifest.licenceFiles);
        if (manifest.allChars)
            ini.setValue(QStringLiteral("all-chars"), true);
        // The ranges are joined by commas; QSettings quotes such a string, so it comes back as one
        // string and not as a list.
        if (!manifest.chars.isEmpty())
            ini.setValue(QStringLiteral("chars"), CharRanges(manifest.chars));
        // Writes the file now, as setValue alone only holds the values in memory and the status
        // below would not show a failed write.
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            QFile::remove(draft);
            *error = QStringLiteral("cannot write the set's manifest into %1").arg(named);
            return false;
        }
    }
    QFile::remove(path);
    if (!QFile::rename(draft, path)) {
        QFile::remove(draft);
        *error = QStringLiteral("cannot write the set's manifest into %1").arg(named);
        return false;
    }
    return true;
}
