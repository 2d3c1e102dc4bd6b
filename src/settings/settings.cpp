#include "settings.h"

#include <QDir>
#include <QSettings>

namespace {

QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrel"));
}

const QString PicPathKey = QStringLiteral("Settings/PicPath");

} // namespace

QString Settings::picPath() const
{
    return store().value(PicPathKey).toString();
}

bool Settings::setPicPath(const QString &value)
{
    QSettings settings = store();
    settings.setValue(PicPathKey, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString Settings::folderValue(const QString &folderPath)
{
    return QDir::toNativeSeparators(folderPath) + QDir::separator();
}
