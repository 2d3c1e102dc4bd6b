// SPDX-License-Identifier: MIT
#include "banner/glyphname.h"
#include "settings/settings.h"
#include "support/folderchooser.h"
#include "support/glyphfolder.h"
#include "support/modalanswerer.h"
#include "support/settingsstore.h"
#include "ui/classic/captionfit.h"
#include "ui/classic/classicfont.h"
#include "ui/dialogs/frmpicpath.h"

#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Works the picture folder chooser and checks a choice in up to three places: the result of
// exec(), the folder handed to the callback, kept in m_taken, and the folder that a new Settings
// object reads back. init() gives each test a fresh settings folder and makes the test tree the
// working folder, which has to happen before a dialog is built, since its list opens there.
// execWith() runs an action inside the modal dialog, and the action must close it. The tests of
// layout, captions, description and glyph set build the dialog directly, without exec().
QPoint centreOf(const DirListBox &list, const QString &label)
{
    const QList<QListWidgetItem *> found = list.findItems(label, Qt::MatchExactly);
    return found.isEmpty() ? QPoint(-1, -1) : list.visualItemRect(found.last()).center();
}

// Opens the folder with this label. An unknown label sends the click to (-1, -1), outside the
// viewport, where it opens nothing.
void doubleClick(DirListBox &list, const QString &label)
{
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centreOf(list, label));
}

// A single click moves the highlight but leaves the open folder as it is, which
// okStoresTheOpenFolderNotTheHighlightedOne depends on.
void click(DirListBox &list, const QString &label)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(list, label));
}

} // namespace

// Runs the dialog the way the main window does, modally with exec(), and works it from inside its
// event loop. The owner stands in for the main window, which is handed the chosen folder.
class TestFrmPicPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void windowAndButtons();
    void captionsFitTheirButtons();

    void okAfterOpeningAFolderStoresIt();
    void okStoresTheOpenFolderNotTheHighlightedOne();
    void keyboardOpensThenConfirms();
    void rootStoresADoubledSeparator();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void okStillWorksWhenTheStoreCannotBeWritten();
    void theFolderIsDescribed_data();
    void theFolderIsDescribed();
    void okWithoutTheBlankGlyphAsksFirst();
    void theGlyphSetIsOneClickAway();

    void placement_data();
    void placement();
    void ownedEvenByAnOwnerNotYetShown();

private:
    using Action = std::function<void(frmPicPath &)>;
    int execWith(const Action &act);
    QString folder(const QString &relative = {}) const;

    QTemporaryDir m_tree;
    QString m_savedCurrent;
    // Renewed for each test, so a folder stored by one test is not read by the next.
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<QWidget> m_owner;
    // The folder the dialog last handed its owner.
    QString m_taken;
    Settings m_settings;
};

void TestFrmPicPath::initTestCase()
{
    QVERIFY(m_tree.isValid());
    for (const QString &path : {u"tree/alpha"_s, u"tree/Beta"_s, u"tree/gamma"_s})
        QVERIFY(QDir(m_tree.path()).mkpath(path));
    // Folders a banner could start from, all but gamma: OK takes them without asking.
    for (const QString &path : {u"tree"_s, u"tree/alpha"_s, u"tree/Beta"_s}) {
        QFile blank(m_tree.filePath(path + u"/space.bmp"_s));
        QVERIFY(blank.open(QIODevice::WriteOnly));
    }
    m_savedCurrent = QDir::currentPath();
}

void TestFrmPicPath::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    // The new folder is empty, so a test that has stored nothing reads an empty picture folder.
    // okWithoutTheBlankGlyphAsksFirst counts on that.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config->path());
    QVERIFY(QDir::setCurrent(folder()));

    m_owner = std::make_unique<QWidget>();
    // The owner gets a place but is not shown. A test that needs it on the screen shows it itself.
    m_owner->setGeometry(60, 50, 500, 300);
    m_taken.clear();
}

void TestFrmPicPath::cleanup()
{
    m_owner.reset();
    m_config.reset();
    // Leaves the tree, so that it is not the working folder when m_tree is removed.
    QDir::setCurrent(m_savedCurrent);
}

QString TestFrmPicPath::folder(const QString &relative) const
{
    const QString tree = QDir(m_tree.path()).canonicalPath() + u"/tree"_s;
    return relative.isEmpty() ? tree : tree + u'/' + relative;
}

int TestFrmPicPath::execWith(const Action &act)
{
    // The callback does what the main window would do with the folder. It writes to m_taken, which
    // outlives the dialog, so the tests can read it after exec() has returned.
    frmPicPath dialog([this](const QString &taken) { m_taken = taken; }, m_settings, m_owner.get());
    bool wasModal = false;
    // Made active first, since keys and access keys reach an active window only; whatever the
    // action does, exec() is not left waiting.
    const ModalAnswerer answerer([&](QWidget *modal) {
        // The action runs only if the modal window is this very dialog, and the flag lets the
        // check below report the other case.
        wasModal = modal == &dialog;
        if (wasModal)
            act(dialog);
    });
    const int result = dialog.exec();
    // QVERIFY2 and QCOMPARE return without a value when they fail, which a function returning int
    // cannot do. Inside this lambda they can, and execWith still returns its result after the
    // failure has been recorded.
    [&] {
        QVERIFY2(wasModal, "the dialog was not the active modal window");
        QCOMPARE(answerer.count(), 1);
        QVERIFY2(answerer.leftOpen() == 0, "the action did not close the dialog");
    }();
    return result;
}

void TestFrmPicPath::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // Twips at 15 to the pixel, rounded: 4572 x 3096 is 304.8 x 206.4, 4680 is 312, 375 is 25.
    QTest::newRow("Dir1") << u"Dir1"_s << QRect(0, 0, 305, 206);
    // The three buttons step down by 32 pixels, from 8 to 40 to 72. With a height of 25 that
    // leaves 7 between them.
    QTest::newRow("cmdOK") << u"cmdOK"_s << QRect(312, 8, 81, 25);
    QTest::newRow("cmdCancel") << u"cmdCancel"_s << QRect(312, 40, 81, 25);
    QTest::newRow("cmdGlyphSet") << u"cmdGlyphSet"_s << QRect(312, 72, 81, 25);
    // Below the list, across the dialog: what the open folder holds.
    QTest::newRow("lblFolder") << u"lblFolder"_s << QRect(4, 209, 394, 44);
    // 6036 x 3852 twips of client area.
    QTest::newRow("client area") << QString() << QRect(0, 0, 402, 257);
}

void TestFrmPicPath::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    frmPicPath dialog([this](const QString &taken) { m_taken = taken; }, m_settings, m_owner.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // An empty name stands for the dialog itself, which is not among its own children.
    const QWidget *widget = name.isEmpty() ? &dialog : dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    // The geometry of a child is relative to the dialog, but that of the dialog includes its place
    // on the screen. Its rect() starts at 0, 0 and so matches the expected row.
    QCOMPARE(name.isEmpty() ? widget->rect() : widget->geometry(), geometry);
    if (name.isEmpty()) {
        // Both limits equal the client area, so the dialog cannot be resized.
        QCOMPARE(dialog.minimumSize(), geometry.size());
        QCOMPARE(dialog.maximumSize(), geometry.size());
    }
}

void TestFrmPicPath::windowAndButtons()
{
    frmPicPath dialog([this](const QString &taken) { m_taken = taken; }, m_settings, m_owner.get());
    QCOMPARE(dialog.windowTitle(), u"Select Picture Folder"_s);
    QCOMPARE(dialog.windowType(), Qt::Dialog);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));

    QCOMPARE(dialog.cmdOK->text(), u"&OK"_s);
    QCOMPARE(dialog.cmdCancel->text(), u"&Cancel"_s);
    QVERIFY(dialog.cmdOK->isDefault());
    QCOMPARE(dialog.cmdOK->font(), DesignFont(ButtonFont()));
    QCOMPARE(dialog.cmdCancel->font(), DesignFont(ButtonFont()));
}

void TestFrmPicPath::captionsFitTheirButtons()
{
    frmPicPath dialog([this](const QString &taken) { m_taken = taken; }, m_settings, m_owner.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (const QPushButton *button : {dialog.cmdOK, dialog.cmdCancel}) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The style says how much of the button is left inside its frame, so the room compared is
        // the room the caption really gets.
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // With this flag the & is taken as the access key mark and not measured, so "&Cancel" is
        // as wide as "Cancel".
        const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        QVERIFY2(text.width() <= contents.width() && text.height() <= contents.height(),
                 qPrintable(u"%1 needs %2 x %3 px, has %4 x %5"_s.arg(button->text())
                                .arg(text.width())
                                .arg(text.height())
                                .arg(contents.width())
                                .arg(contents.height())));
    }
}

void TestFrmPicPath::okAfterOpeningAFolderStoresIt()
{
    const int result = execWith([](frmPicPath &dialog) {
        doubleClick(*dialog.Dir1, u"Beta"_s);
        QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    });

    QCOMPARE(result, int(QDialog::Accepted));
    // The folder is handed over and stored with a separator at its end, while the list gives its
    // path without one.
    QCOMPARE(m_taken, folder(u"Beta"_s) + u'/');
    // The value is read through a new object rather than m_settings, so it has to have reached the
    // store.
    QCOMPARE(Settings().picPath(), folder(u"Beta"_s) + u'/');
}

void TestFrmPicPath::okStoresTheOpenFolderNotTheHighlightedOne()
{
    execWith([](frmPicPath &dialog) {
        // Opening alpha and then its parent leaves tree open, and the single click then moves just
        // the highlight to gamma. OK must take tree.
        doubleClick(*dialog.Dir1, u"alpha"_s);
        doubleClick(*dialog.Dir1, u"tree"_s);
        click(*dialog.Dir1, u"gamma"_s);
        QCOMPARE(dialog.Dir1->currentItem()->text(), u"gamma"_s);
        QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    });

    QCOMPARE(m_taken, folder() + u'/');
    QCOMPARE(Settings().picPath(), folder() + u'/');
}

void TestFrmPicPath::keyboardOpensThenConfirms()
{
    // Focus starts in the list: Down highlights the first sub-folder, Enter opens it, and Enter on
    // the folder that is open presses the default button.
    const int result = execWith([](frmPicPath &dialog) {
        QCOMPARE(QApplication::focusWidget(), dialog.Dir1);
        QTest::keyClick(dialog.Dir1, Qt::Key_Down);
        QTest::keyClick(dialog.Dir1, Qt::Key_Return);
        // The first Return opened alpha and must not have confirmed as well. The second one meets
        // the folder that is open, so it goes on to the default button.
        QVERIFY(dialog.isVisible());
        QTest::keyClick(dialog.Dir1, Qt::Key_Return);
    });

    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(m_taken, folder(u"alpha"_s) + u'/');
}

void TestFrmPicPath::rootStoresADoubledSeparator()
{
    execWith([](frmPicPath &dialog) {
        // The first row is the root. Its label is read from the item, so the test does not depend
        // on how the root is written.
        dialog.Dir1->setCurrentRow(0);
        doubleClick(*dialog.Dir1, dialog.Dir1->currentItem()->text());
        QCOMPARE(dialog.Dir1->path(), QDir::rootPath());
        // The root need not hold a space.bmp, and OK then asks a question first, so a plain click
        // on the button might not be enough here.
        pressOkForAnyFolder(dialog);
    });

    // The separator is added to every folder alike, and the root is already "/", so the result has
    // two.
    QCOMPARE(m_taken, u"//"_s);
    QCOMPARE(Settings().picPath(), u"//"_s);
}

void TestFrmPicPath::cancelChangesNothing_data()
{
    QTest::addColumn<Action>("dismiss");
    QTest::newRow("Cancel button") << Action(
        [](frmPicPath &d) { QTest::mouseClick(d.cmdCancel, Qt::LeftButton); });
    // The key goes to the list and not to the dialog, so this also needs the list to pass Esc on.
    QTest::newRow("Esc in the list") << Action(
        [](frmPicPath &d) { QTest::keyClick(d.Dir1, Qt::Key_Escape); });
    QTest::newRow("close box") << Action([](frmPicPath &d) { d.close(); });
}

void TestFrmPicPath::cancelChangesNothing()
{
    QFETCH(Action, dismiss);
    // This value differs both from gamma and from an empty string, so overwriting it and clearing
    // it would both show. The folder does not have to exist.
    const QString before = u"/srv/old glyphs/"_s;
    m_taken = before;
    QVERIFY(m_settings.setPicPath(before));

    const int result = execWith([&](frmPicPath &dialog) {
        // Another folder is opened before the dialog is dismissed, so there is a choice that could
        // be taken by mistake.
        doubleClick(*dialog.Dir1, u"gamma"_s);
        QCOMPARE(dialog.Dir1->path(), folder(u"gamma"_s));
        dismiss(dialog);
    });

    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(m_taken, before);
    QCOMPARE(Settings().picPath(), before);
}

void TestFrmPicPath::okStillWorksWhenTheStoreCannotBeWritten()
{
    // A regular file where the settings folder should be: no one, not even root, can write there.
    const UnwritableSettings store(UnwritableSettings::How::FolderIsAFile);
    QVERIFY(store.isValid());

    QString said;
    const int result = execWith([&](frmPicPath &dialog) {
        // It says so, over the chooser, before it closes.
        const ModalAnswerer warning([&](QWidget *box) {
            if (auto *message = qobject_cast<QMessageBox *>(box)) {
                said = message->windowTitle() + u'|' + message->text();
                message->accept();
            }
        });
        // The inner answerer has to exist before this click, since the message comes up as a
        // result of it and the chooser waits behind it.
        QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    });

    // A failed save does not undo the choice. The dialog still accepts, and the owner still gets
    // the folder.
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(m_taken, folder() + u'/');
    QCOMPARE(said, u"Select Picture Folder|The picture folder could not be saved, so it is used only until "
                   u"Vantrel closes."_s);
}

void TestFrmPicPath::theFolderIsDescribed_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("said");
    QTest::newRow("a whole set") << GlyphFileNames() << u"Glyph files here: 94, space.bmp among them."_s;
    // The blank glyph counts too, so space.bmp and the two names by code point make 3. Those names
    // may have four digits, as 00E9, or five, as 1F600.
    QTest::newRow("glyphs by code point count too")
        << QStringList{u"space.bmp"_s, u"U+00E9.bmp"_s, u"U+1F600.bmp"_s}
        << u"Glyph files here: 3, space.bmp among them."_s;
    // Only space.bmp counts here. A lower-case letter is written _a.bmp, as in the next row, so
    // a.bmp is no glyph name, and U+e9.bmp has two digits in lower case.
    QTest::newRow("other files do not")
        << QStringList{u"space.bmp"_s, u"readme.txt"_s, u"a.bmp"_s, u"U+e9.bmp"_s}
        << u"Glyph files here: 1, space.bmp among them."_s;
    // Both names count, yet the number does not help: without space.bmp the folder is still
    // described as one the banner could not start from.
    QTest::newRow("no blank glyph")
        << QStringList{u"A.bmp"_s, u"_a.bmp"_s}
        << u"Glyph files here: 2, but no space.bmp: the banner could not start from this folder."_s;
    QTest::newRow("nothing") << QStringList{}
                             << u"No glyph files here: the banner could not start from this folder."_s;
}

void TestFrmPicPath::theFolderIsDescribed()
{
    QFETCH(QStringList, files);
    QFETCH(QString, said);
    QTemporaryDir dir;
    for (const QString &name : files) {
        // The files are left empty, so the expected sentences follow from the names alone.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    frmPicPath dialog([this](const QString &taken) { m_taken = taken; }, m_settings, m_owner.get());
    // Changing the folder of the list is enough to update the description. The dialog is neither
    // shown nor run here.
    dialog.Dir1->setPath(dir.path());
    QCOMPARE(dialog.lblFolder->text(), said);
    // Why the chooser opened comes first, and stays as the folder changes.
    dialog.setReason(u"The folder before is gone."_s);
    QCOMPARE(dialog.lblFolder->text(), u"The folder before is gone.\n"_s + said);
    // This folder holds a single space.bmp, hence the count of 1. The reason has to stay in front
    // of the new sentence.
    dialog.Dir1->setPath(folder());
    QCOMPARE(dialog.lblFolder->text(),
             u"The folder before is gone.\nGlyph files here: 1, space.bmp among them."_s);
}

void TestFrmPicPath::okWithoutTheBlankGlyphAsksFirst()
{
    QStringList asked;
    const int result = execWith([&](frmPicPath &dialog) {
        doubleClick(*dialog.Dir1, u"gamma"_s);
        // No: the chooser stays open on the folder, and nothing is taken.
        {
            // This answerer lives in a block of its own so that it is gone before the next one is
            // made. Otherwise both would be there for the second question.
            const ModalAnswerer no([&](QWidget *box) {
                auto *question = qobject_cast<QMessageBox *>(box);
                QVERIFY(question);
                asked.append(question->text());
                question->button(QMessageBox::No)->click();
            });
            QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
        }
        QVERIFY(dialog.isVisible());
        // init() cleared m_taken and gave the store a new folder, so empty strings here mean that
        // No handed nothing over and saved nothing.
        QCOMPARE(m_taken, QString());
        QCOMPARE(Settings().picPath(), QString());
        // Yes: taken and stored.
        const ModalAnswerer yes([&](QWidget *box) {
            asked.append(qobject_cast<QMessageBox *>(box)->text());
            qobject_cast<QMessageBox *>(box)->button(QMessageBox::Yes)->click();
        });
        QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // The second click must ask again, so an answer of No is not remembered.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.constFirst(),
             u"This folder holds no space.bmp, the blank glyph, so the banner could not start "
             u"from it. Use it all the same?"_s);
    QCOMPARE(m_taken, folder(u"gamma"_s) + u'/');
    QCOMPARE(Settings().picPath(), folder(u"gamma"_s) + u'/');
}

void TestFrmPicPath::theGlyphSetIsOneClickAway()
{
    frmPicPath dialog([this](const QString &taken) { m_taken = taken; }, m_settings, m_owner.get());
    dialog.show();
    // isVisible() is false for any child of a window that is not shown, so the dialog has to be on
    // the screen before the button is checked.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const std::optional<QString> set = frmPicPath::installedGlyphSet();
    // The button shows exactly when there is a set to offer. This is checked before the skip, so a
    // program without a set still proves that the button is hidden.
    QCOMPARE(dialog.cmdGlyphSet->isVisible(), bool(set));
    if (!set)
        QSKIP("no glyph set beside this program");
    QCOMPARE(dialog.cmdGlyphSet->toolTip(), QDir::toNativeSeparators(*set));
    QTest::mouseClick(dialog.cmdGlyphSet, Qt::LeftButton);
    QCOMPARE(dialog.Dir1->path(), *set);
    // Just the end is compared, so the test holds for any number of glyphs in the set.
    QVERIFY(dialog.lblFolder->text().endsWith(u", space.bmp among them."_s));
}

void TestFrmPicPath::placement_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<bool>("inCorner");
    QTest::newRow("centred on the owner") << true << QRect(60, 50, 500, 300) << false;
    QTest::newRow("owner smaller than the dialog") << true << QRect(300, 400, 120, 60) << false;
    // The centre of this owner is near 100, 50. A dialog of 402 x 257 centred there would start
    // near -101, -78, so it has to be moved back onto the screen.
    QTest::newRow("owner in a corner keeps it on the screen") << true << QRect(0, 0, 200, 100) << true;
    // As at first run: the main window exists but has not been shown or placed.
    QTest::newRow("owner not yet shown") << false << QRect(0, 0, 200, 100) << false;
}

void TestFrmPicPath::placement()
{
    QFETCH(bool, shown);
    QFETCH(QRect, owner);
    QFETCH(bool, inCorner);
    m_owner->setGeometry(owner);
    if (shown) {
        m_owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_owner.get()));
    }
    QRect client;
    QRect frame;
    execWith([&](frmPicPath &dialog) {
        // Both rectangles are copied while the dialog is up: the client area to check the
        // centring, the frame to check that the whole window is on the screen.
        client = dialog.geometry();
        frame = dialog.frameGeometry();
        dialog.reject();
    });

    const QRect screen = m_owner->screen()->availableGeometry();
    if (inCorner) {
        // The frame has to touch the corner, not the client area, or the title bar would be off
        // the screen. Centring cannot hold in this case, so the row ends here.
        QCOMPARE(frame.topLeft(), screen.topLeft());
        return;
    }
    QVERIFY(screen.contains(frame));
    // An owner that is not shown has no useful place, so the dialog is then measured against the
    // middle of the available screen.
    const QPoint offset = client.center() - (shown ? m_owner->geometry() : screen).center();
    QVERIFY2(offset.manhattanLength() <= 1, qPrintable(u"off by %1, %2"_s.arg(offset.x()).arg(offset.y())));
}

void TestFrmPicPath::ownedEvenByAnOwnerNotYetShown()
{
    // Being owned keeps the dialog out of the task bar, also at first run.
    const QWindow *transientParent = nullptr;
    execWith([&](frmPicPath &dialog) {
        // The native window exists while the dialog runs, so its parent is read from inside the
        // action.
        transientParent = dialog.windowHandle()->transientParent();
        dialog.reject();
    });

    // The owner must get its link to the dialog without being put on the screen for it.
    QVERIFY(!m_owner->isVisible());
    QVERIFY(transientParent);
    // A hidden widget may have no native window yet, and then there is nothing to be owned by.
    // Matching handles show that one was made for the owner.
    QCOMPARE(transientParent, m_owner->windowHandle());
}

QTEST_MAIN(TestFrmPicPath)
#include "tst_frmpicpath.moc"
