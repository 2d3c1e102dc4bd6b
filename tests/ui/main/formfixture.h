#pragma once

#include "settings/settings.h"
#include "support/glyphfolder.h"
#include "ui/dialogs/textfilechooser.h"
#include "ui/main/form1.h"

#include <QApplication>
#include <QFile>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// Answers the text-file chooser without a human: the next answer is whatever the test set.
class FakeChooser : public TextFileChooser
{
public:
    explicit FakeChooser(std::optional<QString> *answer)
        : m_answer(answer)
    {}
    std::optional<QString> chooseTextFile(QWidget *) override
    {
        ++calls;
        return *m_answer;
    }
    static inline int calls = 0;

private:
    std::optional<QString> *m_answer;
};

// Points the settings store at a temporary folder, so no test touches the user's real settings.
inline void isolateSettings(const QTemporaryDir &dir)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

// Runs action on the next modal dialog that opens, from inside its event loop.
inline void onNextModal(std::function<void(QWidget *)> action)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            action(modal);
        }
    });
    poll->start();
}

// A started-up main window over a full folder of real glyph files.
struct FormFixture
{
    FormFixture()
    {
        settings.setPicPath(glyphs.path());
        form = std::make_unique<Form1>(settings);
        form->setTextFileChooser(std::make_unique<FakeChooser>(&chooserAnswer));
        form->setClock([this] { return now; });
    }

    bool load() { return form->Load(); }

    // A text file in the glyph folder, already chosen as the File source's file.
    QString chooseTextFile(const QString &name, const QByteArray &content)
    {
        const QString path = glyphs.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        chooserAnswer = path;
        form->optUse[0]->click();
        form->cmdBrowse_Click();
        return path;
    }

    QStringList cellNames() const
    {
        QStringList names;
        for (GlyphCell *cell : form->picVantrel)
            names.append(glyphs.nameOf(cell->picture()));
        return names;
    }

    GlyphFolder glyphs;
    Settings settings;
    std::optional<QString> chooserAnswer;
    QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(9, 5));
    std::unique_ptr<Form1> form;
};
