// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

// Points the user settings store at a folder of the test's own, so that no test reads or writes
// the user's real settings.
void isolateSettings(const QTemporaryDir &dir);

// A user settings store that cannot be written, made in one of the ways a real one fails. It
// stays the store until the next isolateSettings() or QSettings::setPath().
class UnwritableSettings
{
public:
    enum class How {
        FolderIsAFile,  // a regular file where the store's folder should be
        FileIsAFolder,  // a folder where the store's file should be
        NameTooLong,    // folder names longer than any file system allows
        ReadOnlyFolder, // a folder without write permission, which root writes to all the same
    };

    explicit UnwritableSettings(How how = How::FolderIsAFile);
    ~UnwritableSettings();
    UnwritableSettings(const UnwritableSettings &) = delete;
    UnwritableSettings &operator=(const UnwritableSettings &) = delete;

    // False when the store could not be spoilt this way.
    bool isValid() const { return m_valid; }

    // Whether this way keeps the running process from writing: permission bits do not stop root.
    static bool holdsForThisProcess(How how);

private:
    QTemporaryDir m_dir;
    How m_how;
    bool m_valid = false;
};

Q_DECLARE_METATYPE(UnwritableSettings::How)
