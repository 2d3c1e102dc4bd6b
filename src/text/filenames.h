// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <filesystem>

// The system's file names, as they are. Where names are bytes, those that are no UTF-8 have no
// Unicode text: such a name carries each of them as a code unit of its own, U+DC80 to U+DCFF,
// which no text holds, and gives it back as the byte it was when the file is opened. Qt's own
// conversion would turn them into U+FFFD, a name that opens nothing.
QString FileNameFromSystem(QByteArrayView name);
QByteArray FileNameToSystem(QStringView name);

// The name as the system opens it: its bytes where names are bytes, its UTF-16 where they are that.
std::filesystem::path SystemPath(QStringView name);

bool PathExists(QStringView name);
bool IsRegularFile(QStringView name);
bool IsDirectory(QStringView name);

// The program's arguments as the system gave them: where they are bytes, as FileNameFromSystem
// takes them, so that a file name among them names its file. Elsewhere QCoreApplication's.
QStringList ArgumentsAsGiven(int argc, char **argv);
