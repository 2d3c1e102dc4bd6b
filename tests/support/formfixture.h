// SPDX-License-Identifier: MIT
#pragma once

#include "settings/settings.h"
#include "support/fixedclock.h"
#include "support/glyphfolder.h"
#include "support/modalanswerer.h"
#include "support/settingsstore.h"
#include "ui/dialogs/textfilechooser.h"
#include "ui/main/form1.h"

#include <QApplication>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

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

// A main window over a full folder of real glyph files, with a fixed clock and a chooser that
// answers what the test sets; load() starts it up.
struct FormFixture
{
    FormFixture();

    bool load() { return form->Load(); }

    // A text file in the glyph folder holding content; its path.
    QString writeTextFile(const QString &name, const QByteArray &content);
    // Such a file, already chosen as the File source's file.
    QString chooseTextFile(const QString &name, const QByteArray &content);

    // The glyph file each cell shows, by name; empty for a cell with no picture from the folder.
    QStringList cellNames() const;

    GlyphFolder glyphs;
    Settings settings;
    std::optional<QString> chooserAnswer;
    FixedClock clock;
    std::unique_ptr<Form1> form;
};

// Shows the window for the first time and waits until it is exposed and stands where its placer
// put it once the frame was known: before that, the placer may still move it. False on a timeout.
bool showPlaced(Form1 &window);
// Moves the window's frame to topLeft, away from where it stands, and waits until the platform has answered
// with where the window stands (not always quite there, as a window manager may keep it from an edge), so
// that what the window then reads of its place is the platform's word. False on a timeout.
bool moveAndWait(Form1 &window, const QPoint &topLeft);

// The base of the window's tests: a settings store of the test's own for the whole run, and before
// each test function (each row of its data) a window started up as FormFixture does, gone after it.
// A test that needs another start-up (a first run, a folder without glyphs) makes a FormFixture of
// its own.
class FormTest : public QObject
{
    Q_OBJECT

public:
    FormTest();
    ~FormTest() override;

protected Q_SLOTS:
    void init();
    void cleanup();

protected:
    FormFixture *f = nullptr;
    Form1 *w = nullptr;

private:
    QTemporaryDir m_settingsDir;
    std::unique_ptr<FormFixture> m_fixture;
};
