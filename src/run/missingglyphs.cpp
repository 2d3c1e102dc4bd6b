// SPDX-License-Identifier: MIT
#include "run/missingglyphs.h"

#include "banner/glyphname.h"
#include "text/filenames.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace {

// One word to a POSIX shell, whatever it holds.
QString shellQuoted(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:=@%-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

bool meantAsNothing(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

bool MissingGlyphs::hasPicture(char32_t c, const QString &folder)
{
    if (meantAsNothing(c))
        return true;
    // As the banner picks the file: a name of its own first, else the code point's.
    const GlyphFiles files = GlyphFilesOf(c);
    return IsRegularFile(folder + (files.codePoint.isEmpty() ? *files.named : files.codePoint));
}

const QString &MissingGlyphs::update(const QString &text, const QString &folder)
{
    // Each pass prepares its text afresh: the same text is most often another copy of it.
    const bool seen = text == m_text && folder == m_folder;
    QString missing;
    if (seen) {
        // Only what was missing can have changed for the user: pictures added since.
        for (const char32_t c : m_missing.toUcs4()) {
            if (!hasPicture(c, folder))
                missing.append(QStringView(QChar::fromUcs4(c)));
        }
    } else {
        m_text = text;
        m_folder = folder;
        QSet<char32_t> looked;
        for (const char32_t c : text.toUcs4()) {
            if (looked.contains(c))
                continue;
            looked.insert(c);
            if (!hasPicture(c, folder))
                missing.append(QStringView(QChar::fromUcs4(c)));
        }
    }
    m_missing = std::move(missing);
    return m_missing;
}

QString MissingGlyphs::addingCommand(const QString &characters, const QString &folder)
{
    return QStringLiteral("printf '%s\\n' %1 | vantrel-glyphs --chars-from /dev/stdin %2")
        .arg(shellQuoted(characters), shellQuoted(QDir::cleanPath(folder)));
}
