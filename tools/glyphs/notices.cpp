// SPDX-License-Identifier: MIT
#include "glyphs/notices.h"

#include "glyphs/filereading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A licence is a page or a few, not a file of any size.
constexpr qint64 LargestLicence = 1024 * 1024;

} // namespace

// Builds one text: a heading and notices for each font, then the licence files in full. The lists
// fonts and paths go by the same index. A licence file that cannot be read makes the whole result
// empty, with the reason in error.
std::optional<QString> FontNotices(const QList<BitmapFont> &fonts, const QStringList &paths,
                                   const QStringList &licenceFiles, QString *error, QStringList *warnings)
{
    QString text =
        QStringLiteral("The glyphs in this folder were drawn from these fonts by vantrel-glyphs.\n");
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        const BitmapFont &font = fonts[i];
        text += QStringLiteral("\n%1 (%2)\n").arg(font.name, QFileInfo(paths.value(i)).fileName());
        for (const QString &notice : font.notices)
            text += notice + u'\n';
        if (font.notices.isEmpty()) {
            text += QStringLiteral("(the font carries no copyright or licence notice)\n");
            // One licence file is enough to silence this warning for all the fonts; which font it
            // belongs to is not checked.
            if (licenceFiles.isEmpty())
                warnings->append(
                    QStringLiteral("font %1 carries no copyright or licence notice; --licence-file "
                                   "adds one")
                        .arg(paths.value(i)));
        }
    }
    for (const QString &path : licenceFiles) {
        const FileContents file = ReadFileWithin(path, LargestLicence);
        if (file.refusal != FileContents::Refusal::None) {
            const QString why =
                file.refusal == FileContents::Refusal::TooLarge ? QStringLiteral("larger than 1 MiB")
                : file.refusal == FileContents::Refusal::Folder ? QStringLiteral("it is a folder")
                : file.refusal == FileContents::Refusal::Pipe   ? QStringLiteral("it is a pipe, not a file")
                                                                : file.why;
            *error = QStringLiteral("cannot read licence file %1: %2").arg(path, why);
            return std::nullopt;
        }
        const QByteArray &bytes = file.bytes;
        text += QStringLiteral("\n--- %1\n").arg(QFileInfo(path).fileName()) + QString::fromUtf8(bytes);
        // Keeps the next heading on a line of its own when a file ends without a line break. After
        // an empty file the text already ends with one.
        if (!text.endsWith(u'\n'))
            text += u'\n';
    }
    return text;
}

bool WriteFontNotices(const QString &folder, const QString &text, QString *error, const QString &shownAs)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so after a failure
    // earlier notices are still whole.
    QSaveFile out(QDir(folder).filePath(FontNoticesFileName.toString()));
    // Opened without the Text flag, so the bytes are exactly the UTF-8 that main later compares
    // with the plan's notices.
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        *error = QStringLiteral("cannot write %1 into %2: %3")
                     .arg(FontNoticesFileName, shownAs.isEmpty() ? folder : shownAs, out.errorString());
        return false;
    }
    return true;
}
