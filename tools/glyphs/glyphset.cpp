// SPDX-License-Identifier: MIT
#include "glyphs/glyphset.h"

#include "banner/glyphname.h"
#include "glyphs/bmpfile.h"
#include "glyphs/charset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Removes, deepest first, the folders a failed write created on the way to its target.
class CreatedFolders
{
public:
    explicit CreatedFolders(const QString &path)
    {
        for (QString p = path; !QFileInfo::exists(p) && !p.isEmpty(); p = QFileInfo(p).path()) {
            m_paths.append(p);
            if (p == QFileInfo(p).path())
                break;
        }
    }
    ~CreatedFolders()
    {
        if (!m_keep) {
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

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool isRealFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// The mode a new folder gets from the user's umask, or the one the old folder had.
void setFolderMode(const QString &path, const std::optional<QString> &likeFolder)
{
#ifdef Q_OS_UNIX
    mode_t mode = 0;
    struct stat old;
    if (likeFolder && ::stat(QFile::encodeName(*likeFolder).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0777 & ~mask;
    }
    ::chmod(QFile::encodeName(path).constData(), mode);
#else
    Q_UNUSED(path);
    Q_UNUSED(likeFolder);
#endif
}

// The one run that writes a folder holds its lock, beside the folder, for as long as it writes.
class SetLock
{
public:
    explicit SetLock(const QString &path)
        : m_lock(path)
    {
        // Held for as long as the run lives, however long that is: only a dead holder's is stale.
        m_lock.setStaleLockTime(0);
    }

    bool take(const QString &target, QString *error)
    {
        if (m_lock.tryLock(0))
            return true;
        if (m_lock.error() == QLockFile::LockFailedError) {
            *error = QStringLiteral("another vantrel-glyphs is writing %1").arg(target);
        } else {
            *error = QStringLiteral("cannot write beside %1: %2")
                         .arg(target, QFileInfo(QFileInfo(target).path()).isWritable()
                                          ? QStringLiteral("the lock cannot be made")
                                          : QStringLiteral("its folder is not writable"));
        }
        return false;
    }

private:
    QLockFile m_lock;
};

// Throws away what a killed run left: the sub-folders of the user's it had moved into the set it
// built go back first, as their own names in the target are free.
bool clearLeftover(const QString &leftover, const QString &target, const GlyphFileOps &ops, QString *error)
{
    if (!isRealFolder(leftover))
        return !QFileInfo(leftover).isSymLink() || QFile::remove(leftover);
    if (isRealFolder(target)) {
        const QDir dir(leftover);
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System |
                                                 QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            const QString back = QDir(target).filePath(name);
            if (!QFileInfo(back).exists() && !QFileInfo(back).isSymLink())
                ops.move(dir.filePath(name), back);
        }
    }
    if (!QDir(leftover).removeRecursively()) {
        *error = QStringLiteral("cannot remove %1, left by an interrupted vantrel-glyphs").arg(leftover);
        return false;
    }
    return true;
}

// Earlier versions staged a set in temporary folders of random names: .vantrel-glyphs-XXXXXX in the
// set (the new files, or the old ones moved aside, which may be the only copy of some glyphs) and
// .NAME-XXXXXX beside a new one. A killed run left them behind, hundreds of megabytes each.
QStringList earlierLeftovers(const SetFolderNames &names)
{
    static const QRegularExpression random(QStringLiteral("^[A-Za-z0-9]{6}$"));
    QStringList found;
    const auto matching = [&](const QString &folder, const QString &prefix) {
        const QDir dir(folder);
        for (const QString &name :
             dir.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
            if (random.match(name.mid(prefix.size())).hasMatch())
                found.append(dir.filePath(name));
        }
    };
    if (isRealFolder(names.target))
        matching(names.target, QStringLiteral(".vantrel-glyphs-"));
    const QFileInfo target(names.target);
    matching(target.path(), QLatin1Char('.') + target.fileName() + QLatin1Char('-'));
    return found;
}

// A glyph file the set lacks comes back from such a folder; the rest goes with it. A folder beside
// the set is taken only when it holds nothing but files, as those runs left it.
bool clearEarlierLeftovers(const SetFolderNames &names, const GlyphFileOps &ops, QString *error)
{
    for (const QString &leftover : earlierLeftovers(names)) {
        const QDir dir(leftover);
        const bool inside = QFileInfo(leftover).path() == names.target;
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!inside && std::any_of(entries.begin(), entries.end(), [](const QFileInfo &entry) {
                return !entry.isFile() || entry.isSymLink();
            })) {
            continue;
        }
        if (inside) {
            for (const QFileInfo &entry : entries) {
                const QString back = QDir(names.target).filePath(entry.fileName());
                if (entry.isFile() && !entry.isSymLink() && !QFileInfo(back).exists() &&
                    !QFileInfo(back).isSymLink())
                    ops.move(entry.filePath(), back);
            }
        }
        if (!QDir(leftover).removeRecursively()) {
            *error = QStringLiteral("cannot remove %1, left by an interrupted vantrel-glyphs").arg(leftover);
            return false;
        }
    }
    return true;
}

// With the lock held: an old set moved aside while the target was gone goes back; a half-built one
// goes.
bool recover(const SetFolderNames &names, const GlyphFileOps &ops, QString *error)
{
    if (!QFileInfo::exists(names.target) && !QFileInfo(names.target).isSymLink() &&
        isRealFolder(names.aside) && !ops.move(names.aside, names.target)) {
        *error = QStringLiteral("cannot put the set an interrupted vantrel-glyphs moved to %1 back in %2")
                     .arg(names.aside, names.target);
        return false;
    }
    return clearLeftover(names.staging, names.target, ops, error) &&
           clearLeftover(names.aside, names.target, ops, error) && clearEarlierLeftovers(names, ops, error);
}

// A lock file counts: a run killed once its set was in place leaves that alone.
bool hasLeftovers(const SetFolderNames &names)
{
    for (const QString &path : {names.lock, names.staging, names.aside}) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return true;
    }
    return !earlierLeftovers(names).isEmpty();
}

QString interruptedReason(const QString &target)
{
    return QStringLiteral("interrupted; %1 is as it was").arg(target);
}

// Fills the staging folder: the new pictures, then whatever else the set holds, then every entry of
// the old folder the new set has not made anew but for its sub-folders. The old entries come last
// and by name, so that nothing the new set writes can write through a link into the old set.
WriteResult build(const SetFolderNames &names, bool existing, const QList<GlyphEntry> &entries,
                  const std::function<QImage(char32_t)> &draw, const GlyphFileOps &ops,
                  const SetFinisher &finish, QString *error)
{
    const QDir staging(names.staging);
    for (const GlyphEntry &entry : entries) {
        if (ops.interrupted()) {
            *error = interruptedReason(names.target);
            return WriteResult::Interrupted;
        }
        QString why;
        if (!ops.save(draw(entry.ch), staging.filePath(entry.fileName), &why)) {
            *error = QStringLiteral("cannot write %1 into %2: %3").arg(entry.fileName, names.target, why);
            return WriteResult::Failed;
        }
    }
    if (finish && !finish(names.staging, error))
        return WriteResult::Failed;
    if (existing) {
        const QDir old(names.target);
        for (const QFileInfo &entry :
             old.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (ops.interrupted()) {
                *error = interruptedReason(names.target);
                return WriteResult::Interrupted;
            }
            const QFileInfo made(staging.filePath(entry.fileName()));
            if ((entry.isDir() && !entry.isSymLink()) || made.exists() || made.isSymLink())
                continue;
            if (!ops.keep(entry.filePath(), made.filePath())) {
                *error = QStringLiteral("cannot carry %1 over into the new set: %2")
                             .arg(entry.filePath(), systemError());
                return WriteResult::Failed;
            }
        }
    }
    if (ops.interrupted()) {
        *error = interruptedReason(names.target);
        return WriteResult::Interrupted;
    }
    return WriteResult::Written;
}

// Puts the finished set in the old one's place. The user's sub-folders move into the new set first,
// and back should the swap fail; from the swap on, the new set stands whatever happens.
bool commit(const SetFolderNames &names, const GlyphFileOps &ops, QString *error)
{
    const QDir old(names.target);
    QStringList moved;
    const auto moveBack = [&] {
        for (const QString &name : std::as_const(moved))
            ops.move(QDir(names.staging).filePath(name), old.filePath(name));
    };
    for (const QString &name :
         old.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!ops.move(old.filePath(name), QDir(names.staging).filePath(name))) {
            *error = QStringLiteral("cannot carry %1 over into the new set: %2")
                         .arg(old.filePath(name), systemError());
            moveBack();
            return false;
        }
        moved.append(name);
    }
    QString why;
    switch (ops.swap(names.staging, names.target)) {
    case SwapResult::Swapped:
        // The staging folder's name now holds the old set.
        QDir(names.staging).removeRecursively();
        return true;
    case SwapResult::Unsupported:
        // Two renames, then: a run killed between them leaves the old set aside, and the next run
        // puts it back.
        if (ops.move(names.target, names.aside)) {
            if (ops.move(names.staging, names.target)) {
                QDir(names.aside).removeRecursively();
                return true;
            }
            why = systemError();
            ops.move(names.aside, names.target);
        } else {
            why = systemError();
        }
        break;
    case SwapResult::Failed:
        why = systemError();
        break;
    }
    *error = QStringLiteral("cannot put the new set in place of %1: %2").arg(names.target, why);
    moveBack();
    return false;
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

bool KeepEntry(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // A link of the entry itself, a symbolic link included: no data is copied.
    if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), 0) == 0)
        return true;
    struct stat info;
    if (::lstat(source.constData(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode)) {
        QByteArray points(PATH_MAX, '\0');
        const ssize_t length = ::readlink(source.constData(), points.data(), std::size_t(points.size()));
        return length >= 0 && length < points.size() &&
               ::symlink(points.left(qsizetype(length)).constData(), target.constData()) == 0;
    }
    // Where links are refused (another user's file, a file system without them), a copy.
    return S_ISREG(info.st_mode) && QFile::copy(from, to);
#else
    return QFile::copy(from, to);
#endif
}

bool MoveEntry(const QString &from, const QString &to)
{
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                    QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
#endif
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        errno = EEXIST;
        return false;
    }
#ifdef Q_OS_UNIX
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#else
    return QDir().rename(from, to);
#endif
}

SwapResult SwapFolders(const QString &a, const QString &b)
{
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                    RENAME_EXCHANGE) == 0)
        return SwapResult::Swapped;
    return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ? SwapResult::Unsupported
                                                                     : SwapResult::Failed;
#else
    Q_UNUSED(a);
    Q_UNUSED(b);
    return SwapResult::Unsupported;
#endif
}

SetFolderNames SetFolderNamesOf(const QString &outDir)
{
    const QFileInfo info(outDir);
    QString target = QDir::cleanPath(info.absoluteFilePath());
    // The set is swapped where it really is: a link to it stays a link. Its folder is named by its
    // real path too, so that a later run by another way finds the same names beside it.
    if (info.isDir()) {
        target = info.canonicalFilePath();
    } else if (const QString parent = QFileInfo(QFileInfo(target).path()).canonicalFilePath();
               !parent.isEmpty()) {
        target = QDir(parent).filePath(QFileInfo(target).fileName());
    }
    const QFileInfo placed(target);
    const QString beside = placed.path() + QStringLiteral("/.") + placed.fileName();
    return {target, beside + QStringLiteral(".vantrel-glyphs.lock"),
            beside + QStringLiteral(".vantrel-glyphs-new"), beside + QStringLiteral(".vantrel-glyphs-old")};
}

bool RecoverGlyphSet(const QString &outDir, QString *error)
{
    const SetFolderNames names = SetFolderNamesOf(outDir);
    if (!hasLeftovers(names))
        return true;
    SetLock lock(names.lock);
    return lock.take(names.target, error) && recover(names, GlyphFileOps(), error);
}

WriteResult WriteGlyphSet(const QString &outDir, const QList<GlyphEntry> &entries,
                          const std::function<QImage(char32_t)> &draw, bool force, QString *error,
                          const GlyphFileOps &ops, const SetFinisher &finish)
{
    if (outDir.isEmpty()) {
        *error = QStringLiteral("no folder given");
        return WriteResult::Failed;
    }
    const SetFolderNames names = SetFolderNamesOf(outDir);
    const QFileInfo info(names.target);
    if ((info.exists() || info.isSymLink()) && !info.isDir()) {
        *error = QStringLiteral("%1 exists and is not a folder").arg(names.target);
        return WriteResult::Failed;
    }
    const QString parent = info.path();
    CreatedFolders created(parent);
    if (!QDir().mkpath(parent)) {
        *error = QStringLiteral("cannot create folder %1").arg(parent);
        return WriteResult::Failed;
    }
    SetLock lock(names.lock);
    if (!lock.take(names.target, error) || !recover(names, ops, error))
        return WriteResult::Failed;

    const bool existing = QFileInfo(names.target).isDir();
    if (existing) {
        const QDir dir(names.target);
        QList<GlyphEntry> present;
        for (const GlyphEntry &entry : entries) {
            const QFileInfo file(dir.filePath(entry.fileName));
            if (file.isDir()) {
                // Replacing would throw the folder and all it holds away with the old glyphs.
                *error = QStringLiteral("%1 is a folder, not a glyph file").arg(file.filePath());
                return WriteResult::Failed;
            }
            if (file.exists() || file.isSymLink())
                present.append(entry);
        }
        if (!present.isEmpty() && !force) {
            *error = QStringLiteral("%1 already holds glyph files (such as %2)")
                         .arg(names.target, present.front().fileName);
            return WriteResult::WouldReplace;
        }
#ifdef Q_OS_UNIX
        // The new set takes the old one's place through its parent; a folder the user cannot write
        // into stays as it is all the same.
        if (::access(QFile::encodeName(names.target).constData(), W_OK) != 0) {
            *error = QStringLiteral("cannot write into %1: %2").arg(names.target, systemError());
            return WriteResult::Failed;
        }
#endif
    }

#ifdef Q_OS_UNIX
    // Private while it fills.
    const bool made = ::mkdir(QFile::encodeName(names.staging).constData(), 0700) == 0;
#else
    const bool made = QDir().mkdir(names.staging);
#endif
    if (!made) {
        *error = QStringLiteral("cannot write into %1: %2").arg(parent, systemError());
        return WriteResult::Failed;
    }
    const WriteResult built = build(names, existing, entries, draw, ops, finish, error);
    if (built != WriteResult::Written) {
        QDir(names.staging).removeRecursively();
        return built;
    }
    setFolderMode(names.staging, existing ? std::optional<QString>(names.target) : std::nullopt);
    if (!existing && !ops.move(names.staging, names.target)) {
        *error = QStringLiteral("cannot move the finished set to %1: %2").arg(names.target, systemError());
        QDir(names.staging).removeRecursively();
        return WriteResult::Failed;
    }
    if (existing && !commit(names, ops, error)) {
        QDir(names.staging).removeRecursively();
        return WriteResult::Failed;
    }
    created.keep();
    return WriteResult::Written;
}
