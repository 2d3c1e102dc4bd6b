// SPDX-License-Identifier: MIT
#include "support/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <unistd.h>

namespace {

// Redirects the user scope of QSettings to a chosen folder and can make that store refuse writes.
// isolateSettings and the UnwritableSettings constructor both go through setStorePath, which
// changes state of the whole process and does not affect QSettings objects that already exist. The
// destructor restores folder permissions but not the path.
void setStorePath(const QString &path)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

constexpr QFile::Permissions FullAccess = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

void isolateSettings(const QTemporaryDir &dir)
{
    setStorePath(dir.path());
}

UnwritableSettings::UnwritableSettings(How how)
    : m_how(how)
{
    if (!m_dir.isValid())
        return;
    switch (how) {
    case How::FolderIsAFile: {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        // Content is written to be sure that a regular file stands there; no config folder can
        // then be made beneath it.
        m_valid = blocker.open(QIODevice::WriteOnly) && blocker.write("a file") > 0;
        setStorePath(blocker.fileName() + QStringLiteral("/config"));
        break;
    }
    case How::FileIsAFolder:
        // The program keeps its one setting in "Vantrel.conf" in the store's folder.
        m_valid = QDir(m_dir.path()).mkdir(QStringLiteral("Vantrel.conf"));
        setStorePath(m_dir.path());
        break;
    case How::NameTooLong:
        m_valid = true;
        // Each name has 300 characters, above the 255 bytes that common Linux file systems allow.
        setStorePath(m_dir.path() + u'/' + QString(300, u'x') + u'/' + QString(300, u'y'));
        break;
    case How::ReadOnlyFolder:
        m_valid = QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        setStorePath(m_dir.path());
        break;
    }
}

UnwritableSettings::~UnwritableSettings()
{
    // Writable again, so that the temporary folder can be removed.
    if (m_how == How::ReadOnlyFolder)
        QFile::setPermissions(m_dir.path(), FullAccess);
}

bool UnwritableSettings::holdsForThisProcess(How how)
{
    return how != How::ReadOnlyFolder || ::geteuid() != 0;
}
