// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Which banner a client means: its instance name, and the files in the user's runtime folder that
// belong to it, its control socket and its lock.
namespace Remote {

// Instance names become part of a file name: letters, digits, '.', '_' and '-', at most 64,
// not starting with a dot.
constexpr qsizetype MaxInstanceNameLength = 64;
bool isValidInstanceName(QStringView name);
// What is wrong with an instance name, in words for a command line's error; empty when nothing.
QString instanceNameProblem(const QString &name);
constexpr const char16_t *DefaultInstance = u"default";
// The local socket's full path for an instance: in the user's runtime folder, which only the user
// can enter (see Remote::runtimeFolder); empty when there is none.
QString socketPath(const QString &instance);
// Why the instance can have no control socket (no private folder, a path too long); empty when
// nothing stands in the way.
QString socketPathProblem(const QString &instance);
// The lock file that its banner holds for as long as it runs.
QString lockPath(const QString &instance);
// The names of this user's instances that hold or held a lock, in order; a banner that was killed
// leaves its lock behind, so each may or may not answer.
QStringList instancesWithLocks();

} // namespace Remote
