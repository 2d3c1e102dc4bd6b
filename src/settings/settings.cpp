// SPDX-License-Identifier: MIT
#include "settings/settings.h"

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
    const QVariant value = store().value(PicPathKey);
    // An INI value with an unquoted comma reads back as a list; the path is the text as written.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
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
