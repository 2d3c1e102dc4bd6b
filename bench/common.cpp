// SPDX-License-Identifier: MIT
#include "common.h"

#include "banner/glyphname.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace bench {
namespace {

// The characters of the accented texts that only a code-point file draws.
QList<char32_t> accentedCharacters()
{
    QList<char32_t> found;
    // Each character is kept once: copying onto an existing file name fails in QFile::copy, so a
    // duplicate would leave the file count checked at the end of GlyphSet() short.
    for (const uint c : (accentedLongText() + accentedShortText()).toUcs4()) {
        if (c >= 128 && !found.contains(char32_t(c)))
            found.append(char32_t(c));
    }
    return found;
}

// The named glyph a character's code-point file is copied from: its base letter, or a sign of
// about its shape.
QString lookalikeGlyph(char32_t c)
{
    char16_t like = 0;
    switch (c) {
    case U'\u00df':
        like = u's';
        break;
    case U'\u20ac':
        like = u'E';
        break;
    case U'\u00ab':
        like = u'<';
        break;
    case U'\u00bb':
        like = u'>';
        break;
    case U'\u2013':
        like = u'-';
        break;
    default:
        // Canonical decomposition splits an accented letter into its base and combining marks:
        // U+00E9 becomes 'e' followed by U+0301, and front() is the 'e'. The signs handled above
        // have no such decomposition, so they need cases of their own.
        like = QStringView(QChar::fromUcs4(c))
                   .toString()
                   .normalized(QString::NormalizationForm_D)
                   .front()
                   .unicode();
    }
    return GlyphFileName(QStringView(&like, 1)).value_or(BlankGlyph.toString());
}

} // namespace

GlyphSet::GlyphSet()
{
    if (!m_dir.isValid())
        return;
    const QStringList names = GlyphFileNames();
    QString defaultFolder;
#ifdef VANTREL_DEFAULT_GLYPHS
    const QDir defaultSet(QStringLiteral(VANTREL_DEFAULT_GLYPHS));
    // The blank glyph's presence stands for the whole folder here; a name missing from it shows up
    // later as a lower m_fileCount.
    if (defaultSet.exists(BlankGlyph.toString())) {
        m_origin = QStringLiteral("the default set drawn by the build (") + defaultSet.path() + u')';
        defaultFolder = defaultSet.path() + u'/';
        for (const QString &name : names) {
            if (QFile::copy(defaultFolder + name, path() + name))
                ++m_fileCount;
        }
    }
#endif
    // Runs when no file at all was copied. A partly copied default set is not topped up with plain
    // pictures: it leaves namedComplete false and the set invalid.
    if (m_fileCount == 0) {
        m_origin = QStringLiteral("plain coloured 20 x 26 BMPs");
        for (qsizetype i = 0; i < names.size(); ++i) {
            QImage picture(20, 26, QImage::Format_RGB32);
            // The index varies the colour: i = 5 gives red 20, green 195 and blue 265 % 256 = 9.
            picture.fill(qRgb(int(10 + 2 * i), int(200 - i), int((53 * i) % 256)));
            if (picture.save(path() + names.at(i), "BMP"))
                ++m_fileCount;
        }
    }
    // Taken before the code-point files below raise the same counter.
    const bool namedComplete = m_fileCount == names.size();
    const QList<char32_t> accented = accentedCharacters();
    int own = 0;
    for (const char32_t c : accented) {
        const QString name = CodePointFileName(c);
        // QFile::copy returns false when the source does not exist, so a character the default set
        // lacks falls through to a copy of its lookalike, which is already in this folder.
        if (!defaultFolder.isEmpty() && QFile::copy(defaultFolder + name, path() + name)) {
            ++own;
            ++m_fileCount;
        } else if (QFile::copy(path() + lookalikeGlyph(c), path() + name)) {
            ++m_fileCount;
        }
    }
    m_origin +=
        QStringLiteral("; %1 code-point files, %2 of them the set's own").arg(accented.size()).arg(own);
    m_fileBytes = QFileInfo(path() + BlankGlyph.toString()).size();
    m_valid = namedComplete && m_fileCount == names.size() + accented.size();
}

QString longText()
{
    QString text;
    while (text.size() < 300)
        text += QStringLiteral("The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN "
                               "LIQUOR JUGS! 0123456789 (ok?) $4.50 + 7% = \"fair\" #1 @ 12:30 ");
    return text;
}

QString shortText()
{
    return QStringLiteral("Hello, World!");
}

QString accentedLongText()
{
    // "Grüße aus Köln: 5 € «Café» – déjà vu, naïve façade ", to as many characters as longText().
    const qsizetype length = longText().size();
    QString text;
    while (text.size() < length)
        text += QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln: 5 \u20ac \u00abCaf\u00e9\u00bb \u2013 "
                               "d\u00e9j\u00e0 vu, na\u00efve fa\u00e7ade ");
    // These characters take one UTF-16 unit each, so the cut cannot split a surrogate pair.
    text.truncate(length);
    return text;
}

QString accentedShortText()
{
    return QStringLiteral("Gr\u00fc\u00dfe, \u00abCaf\u00e9\u00bb"); // "Grüße, «Café»"
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // An even count averages the middle two: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives 2.5.
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace bench
