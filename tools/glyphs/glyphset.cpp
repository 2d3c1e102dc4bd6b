// SPDX-License-Identifier: MIT
#include "glyphs/glyphset.h"

#include "banner/glyphname.h"
#include "glyphs/bmpfile.h"
#include "glyphs/charset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Removes, deepest first, the folders a failed write created on the way to its target.
class CreatedFolders
{
public:
    explicit CreatedFolders(const QString &path)
    {
        // Collects the missing folders from the path upwards: when only /a exists, /a/b/c gives
        // /a/b/c and then /a/b. It must run before mkpath, after which nothing would be missing.
        for (QString p = path; !QFileInfo::exists(p); p = QFileInfo(p).path())
            m_paths.append(p);
    }
    ~CreatedFolders()
    {
        if (!m_keep) {
            // rmdir removes only an empty folder, so one that has since gained other content
            // stays. Children come before parents in the list, which lets a whole chain go.
            for (const QString &p : m_paths)
                QDir().rmdir(p);
        }
    }
    CreatedFolders(const CreatedFolders &) = delete;
    CreatedFolders &operator=(const CreatedFolders &) = delete;

    void keep() { m_keep = true; }

private:
    QStringList m_paths;
    bool m_keep = false;
};

QString staged(const QTemporaryDir &dir, const GlyphEntry &entry)
{
    return dir.filePath(entry.fileName);
}

bool drawInto(const QTemporaryDir &staging, const QList<GlyphEntry> &entries,
              const std::function<QImage(char32_t)> &draw, const GlyphFileOps &ops, const QString &target,
              QString *error)
{
    for (const GlyphEntry &entry : entries) {
        QString why;
        // Stops at the first failure; the files already drawn go away with the temporary folder.
        // The message names the target, as the user never chose the staging folder.
        if (!ops.save(draw(entry.ch), staged(staging, entry), &why)) {
            *error = QStringLiteral("cannot write %1 into %2: %3").arg(entry.fileName, target, why);
            return false;
        }
    }
    return true;
}

// QTemporaryDir keeps its folder private; the finished set should be as readable as any folder
// the user makes.
void giveUsualPermissions(const QString &path)
{
#ifdef Q_OS_UNIX
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives the
    // folder mode 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0777 & ~mask);
#else
    Q_UNUSED(path);
#endif
}

WriteResult intoNewFolder(const QString &target, const QList<GlyphEntry> &entries,
                          const std::function<QImage(char32_t)> &draw, const GlyphFileOps &ops,
                          QString *error)
{
    const QFileInfo info(target);
    const QString parent = info.path();
    // Declared before staging so that it is destroyed after it: the temporary folder has to be
    // gone before its parent is empty enough to remove.
    CreatedFolders created(parent);
    if (!QDir().mkpath(parent)) {
        *error = QStringLiteral("cannot create folder %1").arg(parent);
        return WriteResult::Failed;
    }
    // Made beside the target, so that the final step is a rename within one folder and not a copy
    // across file systems. For a target named glyphs it is .glyphs- and six random characters.
    QTemporaryDir staging(parent + QStringLiteral("/.") + info.fileName() + QStringLiteral("-XXXXXX"));
    if (!staging.isValid()) {
        *error = QStringLiteral("cannot write into %1: %2").arg(parent, staging.errorString());
        return WriteResult::Failed;
    }
    if (!drawInto(staging, entries, draw, ops, target, error))
        return WriteResult::Failed;
    // Done before the rename, so the target first appears complete and with its final permissions.
    giveUsualPermissions(staging.path());
    if (!QDir().rename(staging.path(), target)) {
        *error = QStringLiteral("cannot move the finished set to %1").arg(target);
        return WriteResult::Failed;
    }
    // The staging path no longer exists under its old name, so there is nothing left to clean up,
    // and the new parent folders must now stay.
    staging.setAutoRemove(false);
    created.keep();
    return WriteResult::Written;
}

WriteResult intoExistingFolder(const QString &target, const QList<GlyphEntry> &entries,
                               const std::function<QImage(char32_t)> &draw, bool force,
                               const GlyphFileOps &ops, QString *error)
{
    const QDir dir(target);
    QList<GlyphEntry> existing;
    for (const GlyphEntry &entry : entries) {
        const QFileInfo file(dir.filePath(entry.fileName));
        if (file.isDir()) {
            // Replacing would throw the folder and all it holds away with the old glyphs.
            *error = QStringLiteral("%1 is a folder, not a glyph file").arg(file.filePath());
            return WriteResult::Failed;
        }
        // exists() follows links and is false for one that points nowhere, yet such a link still
        // occupies the name and would block the move.
        if (file.exists() || file.isSymLink())
            existing.append(entry);
    }
    // Decided before any temporary folder is made, so a refusal leaves the folder untouched.
    if (!existing.isEmpty() && !force) {
        *error = QStringLiteral("%1 already holds glyph files (such as %2)")
                     .arg(target, existing.front().fileName);
        return WriteResult::WouldReplace;
    }

    // Both temporary folders sit inside the target, which keeps the moves within one file system
    // in the usual case.
    const QString tempTemplate = dir.filePath(QStringLiteral(".vantrel-glyphs-XXXXXX"));
    QTemporaryDir staging(tempTemplate);
    if (!staging.isValid()) {
        *error = QStringLiteral("cannot write into %1: %2").arg(target, staging.errorString());
        return WriteResult::Failed;
    }
    if (!drawInto(staging, entries, draw, ops, target, error))
        return WriteResult::Failed;

    // Old files step aside into a folder of their own first, so that a move that fails half-way
    // can put every one of them back.
    QTemporaryDir aside(tempTemplate);
    if (!aside.isValid()) {
        *error = QStringLiteral("cannot write into %1: %2").arg(target, aside.errorString());
        return WriteResult::Failed;
    }
    QList<GlyphEntry> movedAside;
    QList<GlyphEntry> movedIn;
    // Undoes the moves made so far. New files go out first because move never overwrites, so the
    // old names must be free before the old files return. Calling move before testing restored
    // means that one failure does not stop the remaining files from being put back.
    const auto fail = [&](const QString &why) {
        *error = why;
        bool restored = true;
        for (const GlyphEntry &entry : movedIn)
            restored = ops.move(dir.filePath(entry.fileName), staged(staging, entry)) && restored;
        for (const GlyphEntry &entry : movedAside)
            restored = ops.move(staged(aside, entry), dir.filePath(entry.fileName)) && restored;
        if (!restored) {
            // The folder now holds the only copies of some old files, and its destructor would
            // delete them.
            aside.setAutoRemove(false);
            *error += QStringLiteral("; the old glyph files are kept in %1").arg(aside.path());
        }
        return WriteResult::Failed;
    };
    for (const GlyphEntry &entry : existing) {
        if (!ops.move(dir.filePath(entry.fileName), staged(aside, entry)))
            return fail(QStringLiteral("cannot replace %1").arg(dir.filePath(entry.fileName)));
        // Recorded only after the move succeeded: if the second of three fails, just the first is
        // put back.
        movedAside.append(entry);
    }
    for (const GlyphEntry &entry : entries) {
        if (!ops.move(staged(staging, entry), dir.filePath(entry.fileName)))
            return fail(QStringLiteral("cannot move %1 into %2").arg(entry.fileName, target));
        movedIn.append(entry);
    }
    // On return both temporary folders are deleted, and the replaced files go with aside.
    return WriteResult::Written;
}

} // namespace

QList<GlyphEntry> GlyphSetEntries(const QList<char32_t> &extra)
{
    QList<GlyphEntry> entries;
    // A name for which GlyphFileCharacter gives no character is paired with a space.
    for (const QString &name : GlyphFileNames())
        entries.append({char32_t(GlyphFileCharacter(name).value_or(u' ')), name});
    QSet<char32_t> added;
    for (const char32_t c : extra) {
        // Repeated characters are added once, at their first place in the list, and those without
        // a code point file are left out.
        if (HasCodePointFile(c) && !added.contains(c)) {
            added.insert(c);
            entries.append({c, CodePointFileName(c)});
        }
    }
    return entries;
}

bool SaveBmp(const QImage &picture, const QString &path, QString *error)
{
    return WriteNewFile(path, EncodeBmp(picture), error);
}

WriteResult WriteGlyphSet(const QString &outDir, const QList<GlyphEntry> &entries,
                          const std::function<QImage(char32_t)> &draw, bool force, QString *error,
                          const GlyphFileOps &ops)
{
    if (outDir.isEmpty()) {
        *error = QStringLiteral("no folder given");
        return WriteResult::Failed;
    }
    const QFileInfo info(outDir);
    // An absolute path without a trailing slash lets intoNewFolder split it into parent and name:
    // out/glyphs/ would otherwise have an empty file name. It also ensures that the upward walk in
    // CreatedFolders reaches a folder that exists.
    const QString target = QDir::cleanPath(info.absoluteFilePath());
    // A link to a folder counts as a folder here, so the set is written into the folder it points
    // to.
    if (info.isDir())
        return intoExistingFolder(target, entries, draw, force, ops, error);
    // The link test catches one that points nowhere, which exists() reports as absent.
    if (info.exists() || info.isSymLink()) {
        *error = QStringLiteral("%1 exists and is not a folder").arg(target);
        return WriteResult::Failed;
    }
    return intoNewFolder(target, entries, draw, ops, error);
}
