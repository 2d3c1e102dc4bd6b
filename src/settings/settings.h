// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The program's one per-user setting: the picture folder, kept in the platform's native store
// (an INI file under $XDG_CONFIG_HOME on Linux, the user's registry hive on Windows) as
// application "Vantrel", section "Settings", key "PicPath".
class Settings
{
public:
    // Empty when nothing is stored.
    QString picPath() const;
    // False when the store could not be written; the value then lasts only for this run.
    bool setPicPath(const QString &value);

    // The stored form of a folder: its full path in native form, followed by one directory
    // separator, appended even when the path already ends with one (as a root does).
    static QString folderValue(const QString &folderPath);
};
