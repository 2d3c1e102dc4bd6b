// SPDX-License-Identifier: MIT
#pragma once

#include "app/startup.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

// The program's translations for a language, installed as the program installs them and taken
// out again when this goes; English, the source texts, installs nothing. For tests that link the
// program's start-up (vantrel_app).
class ScopedTranslation
{
public:
    explicit ScopedTranslation(const QString &language)
        : m_language(language)
    {
        if (language != u"en")
            m_installed = installTranslations(QLocale(language));
    }
    ~ScopedTranslation()
    {
        for (QTranslator *translator : m_installed) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    ScopedTranslation(const ScopedTranslation &) = delete;
    ScopedTranslation &operator=(const ScopedTranslation &) = delete;

    // Whether the language can show: English always, another once a catalogue of it loaded.
    bool ok() const { return m_language == u"en" || !m_installed.isEmpty(); }
    // The catalogues installed: Qt's own and the program's, as far as they exist.
    qsizetype catalogues() const { return m_installed.size(); }

private:
    QString m_language;
    QList<QTranslator *> m_installed;
};
