// SPDX-License-Identifier: MIT
#include "remote/instance.h"

#include "remote/localaccess.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace Remote {

namespace {

// Turns an instance name into the paths of its socket and lock, and turns the lock files found in
// the runtime folder back into names. One character test serves both the yes-or-no check of a name
// and the words for what is wrong with it. The path functions take the name as given, so it is to
// be checked before it reaches them.
bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
           u == u'_' || u == u'-';
}

} // namespace

bool isValidInstanceName(QStringView name)
{
    // The test for an empty name comes first because front() needs at least one character.
    return !name.isEmpty() && name.size() <= MaxInstanceNameLength && name.front() != u'.' &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

namespace {

const QString SocketPrefix = QStringLiteral("vantrel-");
const QString SocketSuffix = QStringLiteral(".socket");
const QString LockSuffix = QStringLiteral(".lock");

// In a folder only this user can enter; with none, a path that names no file.
QString runtimeFile(const QString &instance, const QString &suffix)
{
    const RuntimeFolder folder = runtimeFolder();
    return folder.path.isEmpty() ? QString() : folder.path + u'/' + SocketPrefix + instance + suffix;
}

} // namespace

QString instanceNameProblem(const QString &name)
{
    if (isValidInstanceName(name))
        return {};
    // Length is looked at first, so 65 characters beginning with a dot are reported as too long.
    // An empty name, or one like ".a b", falls through to the last message.
    if (name.size() > MaxInstanceNameLength)
        return QStringLiteral("a name of at most %1 characters, not %2")
            .arg(MaxInstanceNameLength)
            .arg(name.size());
    if (name.startsWith(u'.') && std::all_of(name.begin(), name.end(), isNameCharacter))
        return QStringLiteral("a name that does not begin with '.', not \"%1\"").arg(name);
    return QStringLiteral("a name of letters, digits, '.', '_' and '-', not \"%1\"").arg(name);
}

QString socketPath(const QString &instance)
{
#ifdef Q_OS_WIN
    // A named pipe: Qt makes it reachable by the same user only.
    return QStringLiteral("vantrel-") + qEnvironmentVariable("USERNAME") + u'-' + instance;
#else
    return runtimeFile(instance, SocketSuffix);
#endif
}

QString lockPath(const QString &instance)
{
    return runtimeFile(instance, LockSuffix);
}

QString socketPathProblem(const QString &instance)
{
    const RuntimeFolder folder = runtimeFolder();
    if (!folder.problem.isEmpty())
        return folder.problem;
    const QString path = socketPath(instance);
    // Counted in bytes as the file system encodes the path, since one character can take several.
    const qsizetype bytes = QFile::encodeName(path).size();
    // A limit of zero or less means there is none to hold the path to.
    if (const qsizetype most = maxSocketPathBytes(); most > 0 && bytes > most)
        return QStringLiteral(
                   "the control socket's path is longer than the system allows (%1 bytes, at most %2): %3")
            .arg(bytes)
            .arg(most)
            .arg(path);
    return {};
}

QStringList instancesWithLocks()
{
    // The locks, not the sockets: they lie in the same place on every system.
    QStringList names;
    const QString folder = runtimeFolder().path;
    if (folder.isEmpty())
        return names;
    const QStringList files =
        QDir(folder).entryList({SocketPrefix + u'*' + LockSuffix}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        // "vantrel-a.lock" has 14 characters; less 8 for the prefix and 5 for the suffix, "a" is
        // left. "vantrel-.lock" leaves an empty name, which the check below drops.
        const QString name =
            file.sliced(SocketPrefix.size(), file.size() - SocketPrefix.size() - LockSuffix.size());
        if (isValidInstanceName(name))
            names.append(name);
    }
    return names;
}

} // namespace Remote
