// SPDX-License-Identifier: MIT
#include "support/formfixture.h"

#include "support/testfiles.h"

#include <QFile>
#include <QSignalSpy>
#include <QWindow>

// Sets up a main window over temporary glyph files and gives tests the steps to drive it. The
// picture path is stored before the form is built from the settings, and the fake chooser and
// fixed clock are installed before load() starts the window. FormTest makes a new fixture in
// init() and drops it in cleanup().
FormFixture::FormFixture()
{
    settings.setPicPath(glyphs.path());
    form = std::make_unique<Form1>(settings);
    form->setTextFileChooser(std::make_unique<FakeChooser>(&chooserAnswer));
    form->run().setClock(clock.clock());
}

QString FormFixture::writeTextFile(const QString &name, const QByteArray &content)
{
    return putFile(glyphs.filePath(name), content);
}

QString FormFixture::chooseTextFile(const QString &name, const QByteArray &content)
{
    const QString path = writeTextFile(name, content);
    // FakeChooser reads this through a pointer when it is asked, so it must be set before the
    // browse handler runs.
    chooserAnswer = path;
    form->optUse[0]->click();
    form->cmdBrowse_Click();
    return path;
}

QStringList FormFixture::cellNames() const
{
    QStringList names;
    for (int i = 0; i < CellRow::CellCount; ++i)
        names.append(glyphs.nameOf(form->picVantrel->picture(i)));
    return names;
}

bool showPlaced(Form1 &window)
{
    // Waits only decide failure; a healthy window settles in a fraction of this.
    constexpr int SettleMs = 30'000;
    // The spy must exist before show(): a settled signal sent while waiting for exposure would
    // otherwise be missed, and settled.wait() would then time out.
    QSignalSpy settled(&window.placer(), &WindowPlacer::settled);
    window.show();
    return QTest::qWaitForWindowExposed(&window, SettleMs) && (!settled.isEmpty() || settled.wait(SettleMs));
}

bool moveAndWait(Form1 &window, const QPoint &topLeft)
{
    // The window's own geometry follows the move at once; its native window's, only once the
    // platform says where the window now stands.
    const QRect before = window.windowHandle() ? window.windowHandle()->geometry() : QRect();
    window.move(topLeft);
    return QTest::qWaitFor(
        [&] { return window.windowHandle() && window.windowHandle()->geometry() != before; });
}

FormTest::FormTest()
{
    // Done in the constructor, so the store is isolated before init() builds the first Settings.
    isolateSettings(m_settingsDir);
}

FormTest::~FormTest() = default;

void FormTest::init()
{
    m_fixture = std::make_unique<FormFixture>();
    f = m_fixture.get();
    w = f->form.get();
    QVERIFY(f->load());
}

void FormTest::cleanup()
{
    // Both raw pointers refer into the fixture, so they are cleared before it is destroyed.
    w = nullptr;
    f = nullptr;
    m_fixture.reset();
}
