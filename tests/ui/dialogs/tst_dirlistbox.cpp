// SPDX-License-Identifier: MIT
#include "ui/dialogs/dirlistbox.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Checks a list that shows the chain of folders from the root to the open one, followed by the
// sub-folders of the open one. Each test gets a new list, which starts at the working folder, so
// init() moves there before it builds the list. The tests send mouse and key events and then
// compare path(), the highlighted item and the roles stored on the items. Entry is a plain copy of
// one row, so that expected and shown rows can be compared field by field.
struct Entry
{
    QString label;
    int level;
    bool open;
};

QList<Entry> entries(const DirListBox &list)
{
    QList<Entry> result;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem *item = list.item(row);
        result.append({item->text(), item->data(DirListBox::LevelRole).toInt(),
                       item->data(DirListBox::OpenRole).toBool()});
    }
    return result;
}

// The entries a list open at `folder` shows for the chain from the root down to it.
QList<Entry> chainTo(const QString &folder)
{
    QList<Entry> result{{u"/"_s, 0, true}};
    const QStringList names = folder.split(u'/', Qt::SkipEmptyParts);
    // The size of the result so far is the level of the next name, since the root already takes
    // level 0. For /tmp/x/tree this gives tmp 1, x 2 and tree 3.
    for (const QString &name : names)
        result.append({name, int(result.size()), true});
    return result;
}

// A name can occur more than once in the chain and again among the sub-folders. The last match is
// the deepest one, which is the one the tests mean. Returns null when nothing matches.
QListWidgetItem *entryNamed(const DirListBox &list, const QString &label)
{
    const QList<QListWidgetItem *> found = list.findItems(label, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.last();
}

// The point is in viewport coordinates, which is what the mouse events are sent in. An unknown
// label gives (-1, -1), which lies outside the viewport, so a click there hits no item.
QPoint centreOf(const DirListBox &list, const QString &label)
{
    QListWidgetItem *item = entryNamed(list, label);
    return item ? list.visualItemRect(item).center() : QPoint(-1, -1);
}

#ifdef Q_OS_LINUX
// Root reads any folder whatever its permission bits. While one of these lives, the thread gives
// up the two capabilities that allow that, so an unreadable folder is unreadable to it as well.
class WithoutReadOverride
{
public:
    WithoutReadOverride()
    {
        // The full sets are kept for the destructor. If they cannot be read, m_active stays false
        // and nothing is changed or put back.
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Version 3 splits the sets into two 32-bit words. Both capabilities are numbered below 32
        // (1 and 2), so clearing bits 0x2 and 0x4 in the first word is enough.
        const unsigned mask = ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // Just the effective set is reduced. The permitted set keeps both capabilities, and
        // without that the destructor could not raise them again.
        reduced[0].effective &= mask;
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutReadOverride()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would put the saved sets back a second time, at the end of its own life.
    WithoutReadOverride(const WithoutReadOverride &) = delete;
    WithoutReadOverride &operator=(const WithoutReadOverride &) = delete;

private:
    // The 0 is the thread id and stands for the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};
#else
// Elsewhere this does nothing, and the test that uses it finds out for itself whether the folder
// is still readable.
struct WithoutReadOverride
{};
#endif

} // namespace

class TestDirListBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensAtTheWorkingFolder();
    void listsTheChainThenSortedVisibleSubfolders();
    void singleClickOnlyHighlights();
    void doubleClickOpens_data();
    void doubleClickOpens();
    void enterOpensTheHighlightedFolder();
    void enterOnTheOpenFolderIsLeftToTheDialog();
    void folderGoneSinceListingIsNotOpened();
    void setPathIgnoresWhatIsNotAFolder_data();
    void setPathIgnoresWhatIsNotAFolder();
    void unreadableFolderOpensEmpty();

private:
    QString folder(const QString &relative = {}) const;

    QTemporaryDir m_dir;
    QString m_savedCurrent;
    std::unique_ptr<DirListBox> m_list;
};

void TestDirListBox::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Names chosen so that a case-sensitive sort, hidden folders or plain files would show.
    const QDir tree(m_dir.path());
    // mkpath creates the parents too, so alpha and locked each hold a folder named inner. That
    // gives alpha something to list once it is open, and it tells a locked folder that cannot be
    // read from one that is merely empty.
    for (const char *path :
         {"tree/alpha/inner", "tree/Beta", "tree/gamma", "tree/.hidden", "tree/locked/inner"})
        QVERIFY(tree.mkpath(QString::fromLatin1(path)));
    QFile file(tree.filePath(u"tree/file.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    m_savedCurrent = QDir::currentPath();
}

void TestDirListBox::init()
{
    // This has to come before the list is built, since the list opens at the folder that is
    // current at that moment.
    QVERIFY(QDir::setCurrent(folder()));
    m_list = std::make_unique<DirListBox>();
    m_list->resize(305, 206);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
}

void TestDirListBox::cleanup()
{
    m_list.reset();
    // Leaves the test tree, so that it is not the working folder when m_dir removes it.
    QDir::setCurrent(m_savedCurrent);
}

QString TestDirListBox::folder(const QString &relative) const
{
    // Through the working folder, so that the expected paths are spelled the way the list sees them.
    const QString tree = QDir(m_dir.path()).canonicalPath() + u"/tree"_s;
    return relative.isEmpty() ? tree : tree + u'/' + relative;
}

void TestDirListBox::opensAtTheWorkingFolder()
{
    QCOMPARE(m_list->path(), QDir::currentPath());
    QCOMPARE(m_list->path(), folder());
}

void TestDirListBox::listsTheChainThenSortedVisibleSubfolders()
{
    QList<Entry> expected = chainTo(folder());
    // The chain takes levels 0 to size - 1, so the sub-folders come one deeper. A chain of four
    // entries puts them at level 4.
    const int level = int(expected.size());
    for (const char *name : {"alpha", "Beta", "gamma", "locked"})
        expected.append({QString::fromLatin1(name), level, false});

    const QList<Entry> shown = entries(*m_list);
    // Comparing the sizes first ends the test on a mismatch, so the loop cannot index past the end
    // of shown.
    QCOMPARE(shown.size(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        QCOMPARE(shown[row].label, expected[row].label);
        QCOMPARE(shown[row].level, expected[row].level);
        QCOMPARE(shown[row].open, expected[row].open);
    }
    // The open folder is highlighted to begin with.
    QCOMPARE(m_list->currentItem()->data(DirListBox::PathRole).toString(), folder());
}

void TestDirListBox::singleClickOnlyHighlights()
{
    QSignalSpy changed(m_list.get(), &DirListBox::pathChanged);
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, centreOf(*m_list, u"Beta"_s));

    QCOMPARE(m_list->currentItem()->text(), u"Beta"_s);
    QCOMPARE(m_list->path(), folder());
    QCOMPARE(changed.count(), 0);
}

void TestDirListBox::doubleClickOpens_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("opened");
    QTest::newRow("sub-folder") << "alpha" << folder(u"alpha"_s);
    // This is the folder that is open already, so the double click changes nothing and no signal
    // is expected for it.
    QTest::newRow("parent") << QDir(folder()).dirName() << folder();
    QTest::newRow("ancestor") << QDir(m_dir.path()).dirName() << QDir(m_dir.path()).canonicalPath();
    QTest::newRow("root") << u"/"_s << u"/"_s;
}

void TestDirListBox::doubleClickOpens()
{
    QFETCH(QString, label);
    QFETCH(QString, opened);
    QSignalSpy changed(m_list.get(), &DirListBox::pathChanged);

    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, centreOf(*m_list, label));

    QCOMPARE(m_list->path(), opened);
    QCOMPARE(changed.count(), opened == folder() ? 0 : 1);
    const QListWidgetItem *open = m_list->currentItem();
    QCOMPARE(open->data(DirListBox::PathRole).toString(), opened);
    QVERIFY(open->data(DirListBox::OpenRole).toBool());
    // The list now ends with the opened folder's own sub-folders, or with it when it has none.
    const QStringList children = QDir(opened).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Rows count from 0. With a chain of four, alpha is at row 4 and has one child, so the list
    // holds 4 + 1 + 1 = 6 entries.
    QCOMPARE(m_list->count(), m_list->row(open) + 1 + children.size());
}

void TestDirListBox::enterOpensTheHighlightedFolder()
{
    m_list->setFocus();
    // The highlight starts on the open folder, so one step down reaches alpha, its first
    // sub-folder, without opening it.
    QTest::keyClick(m_list.get(), Qt::Key_Down);
    QCOMPARE(m_list->path(), folder());

    // The event is built by hand because its accepted flag has to be read after delivery, which
    // keyClick does not allow.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(m_list.get(), &enter);

    QVERIFY(enter.isAccepted());
    QCOMPARE(m_list->path(), folder(u"alpha"_s));
    QCOMPARE(m_list->currentItem()->text(), u"alpha"_s);
}

void TestDirListBox::enterOnTheOpenFolderIsLeftToTheDialog()
{
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(m_list.get(), &enter);

    // A key event starts out accepted, so this holds only if the list ignored it. In a dialog an
    // ignored key goes on to the parent, which can then press its default button.
    QVERIFY(!enter.isAccepted());
    QCOMPARE(m_list->path(), folder());
}

void TestDirListBox::folderGoneSinceListingIsNotOpened()
{
    QVERIFY(QDir(folder()).mkdir(u"fleeting"_s));
    m_list->setPath(folder());
    // The position is taken while the folder still exists, so the double click aims at a row whose
    // folder has gone since.
    const QPoint where = centreOf(*m_list, u"fleeting"_s);
    QVERIFY(QDir(folder()).rmdir(u"fleeting"_s));

    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, where);

    QCOMPARE(m_list->path(), folder());
    QVERIFY(!entryNamed(*m_list, u"fleeting"_s));
}

void TestDirListBox::setPathIgnoresWhatIsNotAFolder_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("file") << folder(u"file.txt"_s);
    QTest::newRow("missing") << folder(u"missing"_s);
    QTest::newRow("empty") << QString();
}

void TestDirListBox::setPathIgnoresWhatIsNotAFolder()
{
    QFETCH(QString, target);
    // Starting from gamma rather than the working folder shows both a wrong change and a fall back
    // to the starting folder.
    m_list->setPath(folder(u"gamma"_s));
    m_list->setPath(target);
    QCOMPARE(m_list->path(), folder(u"gamma"_s));
}

void TestDirListBox::unreadableFolderOpensEmpty()
{
    const QString locked = folder(u"locked"_s);
    // Write and execute without read lets the owner enter the folder but not list it.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Runs on the skip and on a failed check as well, since both return early. Without it the
    // temporary folder could not be cleared, because locked has to be listed to remove inner.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    WithoutReadOverride unprivileged;
    // Seeing inner means that the permissions do not bind this process.
    if (!QDir(locked).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        QSKIP("this process reads folders whatever their permissions, so none is unreadable to it");

    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, centreOf(*m_list, u"locked"_s));

    QCOMPARE(m_list->path(), locked);
    QCOMPARE(m_list->currentItem()->text(), u"locked"_s);
    // Being the last row means that no sub-folder was listed below it. The next check makes sure
    // that no message box came up either.
    QCOMPARE(m_list->currentRow(), m_list->count() - 1);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestDirListBox)
#include "tst_dirlistbox.moc"
