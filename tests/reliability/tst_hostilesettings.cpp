// SPDX-License-Identifier: MIT
#include "probes.h"
#include "support/folderchooser.h"
#include "support/formfixture.h"
#include "ui/dialogs/frmpicpath.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRandomGenerator>

using namespace probes;

// The one setting when it is stale, corrupt or cannot be written. The rules: the stored folder is
// used as it stands (a folder without glyphs shows nothing and Start stops at once); an empty one
// brings up the chooser; the chooser's OK always gives the window its folder, stored or not.
class TestHostileSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void staleStoredFolder_data();
    void staleStoredFolder();
    void corruptSettingsFile_data();
    void corruptSettingsFile();
    void unwritableSettings_data();
    void unwritableSettings();

private:
    QString configFile() const { return m_config->filePath("Vantrel.conf"); }
    std::unique_ptr<QTemporaryDir> m_config;
};

namespace {

// The chooser's answer: open the folder and press OK.
ModalAnswerer::Answer chooseFolder(const QString &folder)
{
    return [folder](QWidget *dialog) {
        auto *chooser = qobject_cast<frmPicPath *>(dialog);
        QVERIFY(chooser);
        chooser->Dir1->setPath(folder);
        // Where the folder cannot be stored, the chooser says so before it closes.
        pressOkForAnyFolder(*chooser);
    };
}

QString folderOf(const GlyphFolder &glyphs)
{
    return QDir::cleanPath(glyphs.path());
}

// Shows "Hi" for two frames: true when the row then holds the H and i of the given folder.
bool runsFrom(FormFixture &f)
{
    Form1 &w = *f.form;
    w.txtVantrel->setPlainText("Hi");
    w.cmdStart_Click();
    if (w.run().state().mode == BannerState::Stopped)
        return false;
    w.Timer1_Timer();
    w.Timer1_Timer();
    const QStringList cells = f.cellNames();
    w.cmdStop_Click();
    return cells.at(18) == "H.bmp" && cells.at(19) == "_i.bmp";
}

// The value a row stores as the picture folder; empty when it could not be made. Other is a
// temporary folder of the row's own.
using StaleValue = std::function<QString(const FormFixture &f, QTemporaryDir &other)>;

} // namespace

Q_DECLARE_METATYPE(StaleValue)

void TestHostileSettings::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    isolateSettings(*m_config);
}

void TestHostileSettings::cleanup()
{
    m_config.reset();
}

void TestHostileSettings::staleStoredFolder_data()
{
    QTest::addColumn<StaleValue>("stale");
    QTest::newRow("a deleted folder") << StaleValue([](const FormFixture &, QTemporaryDir &other) {
        const QString value = other.path() + '/';
        return writeGlyphSet(other.path()) && other.remove() ? value : QString();
    });
    QTest::newRow("a regular file") << StaleValue([](const FormFixture &, QTemporaryDir &other) {
        return writeFile(other.filePath("glyphs"), "not a folder") ? other.filePath("glyphs") + '/'
                                                                   : QString();
    });
    QTest::newRow("a folder without glyphs")
        << StaleValue([](const FormFixture &, QTemporaryDir &other) { return other.path() + '/'; });
    QTest::newRow("a Windows folder")
        << StaleValue([](const FormFixture &, QTemporaryDir &) { return QStringLiteral("C:\\Glyphs\\"); });
    QTest::newRow("no separator at the end")
        << StaleValue([](const FormFixture &f, QTemporaryDir &) { return folderOf(f.glyphs); });
    QTest::newRow("a relative folder")
        << StaleValue([](const FormFixture &, QTemporaryDir &) { return QStringLiteral("glyphs/"); });
    QTest::newRow("a NUL character") << StaleValue(
        [](const FormFixture &f, QTemporaryDir &) { return f.glyphs.path() + QChar(0) + "x/"; });
    QTest::newRow("64 KB long") << StaleValue(
        [](const FormFixture &, QTemporaryDir &) { return '/' + QString(65536, 'x') + '/'; });
}

void TestHostileSettings::staleStoredFolder()
{
    QFETCH(StaleValue, stale);
    FormFixture f;
    Form1 &w = *f.form;
    QTemporaryDir other;
    const QString value = stale(f, other);
    QVERIFY(!value.isEmpty());
    QVERIFY(f.settings.setPicPath(value));
    QCOMPARE(Settings().picPath(), value);

    // No folder the banner could start from: the chooser opens as on a first run, says why, and its
    // choice is stored and runs.
    QString said;
    const ModalAnswerer chooser(
        [&](QWidget *dialog) {
            if (auto *picPath = qobject_cast<frmPicPath *>(dialog))
                said = picPath->lblFolder->text();
            chooseFolder(folderOf(f.glyphs))(dialog);
        },
        ModalAnswerer::Scope::EveryDialog);
    QVERIFY(f.load());
    QCOMPARE(chooser.count(), 1);
    QVERIFY2(said.startsWith(QStringLiteral("The picture folder chosen before, ")), qPrintable(said));
    QCOMPARE(w.txtPicPath->text(), f.glyphs.path());
    QCOMPARE(Settings().picPath(), f.glyphs.path());
    QVERIFY(runsFrom(f));
}

void TestHostileSettings::corruptSettingsFile_data()
{
    QTest::addColumn<QByteArray>("content"); // "<glyphs>" stands for the glyph folder
    QTest::addColumn<bool>("used");          // the glyph folder is read from it; otherwise the chooser opens

    QByteArray noise(4096, '\0');
    QRandomGenerator random(4);
    for (char &c : noise)
        c = char(random.bounded(256));
    QTest::newRow("binary garbage") << noise << false;
    QTest::newRow("zero bytes") << QByteArray() << false;
    QTest::newRow("the key outside its section") << QByteArray("PicPath=<glyphs>\n") << false;
    QTest::newRow("an invalid value") << QByteArray("[Settings]\nPicPath=@Invalid()\n") << false;
    QTest::newRow("an unterminated value") << QByteArray("[Settings]\nPicPath=\"<glyphs>") << true;
    QTest::newRow("a value cut mid-line") << QByteArray("[Settings]\nPicPath=/t") << false;
    QTest::newRow("a byte-array value") << QByteArray("[Settings]\nPicPath=@ByteArray(<glyphs>)\n") << true;
    QTest::newRow("a 1 MB line") << "[Settings]\nPicPath=" + QByteArray(1024 * 1024, 'x') + "\n" << false;
    QTest::newRow("the key twice") << QByteArray("[Settings]\nPicPath=/nonexistent/\nPicPath=<glyphs>\n")
                                   << true;
    QTest::newRow("a UTF-8 byte-order mark")
        << QByteArray("\xef\xbb\xbf[Settings]\nPicPath=<glyphs>\n") << true;
    QTest::newRow("CR LF line ends") << QByteArray("[Settings]\r\nPicPath=<glyphs>\r\n") << true;
    QTest::newRow("NUL bytes in the line") << QByteArray("[Settings]\nPic") + '\0' + "Path=<glyphs>\n"
                                           << false;
}

void TestHostileSettings::corruptSettingsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, used);
    FormFixture f;
    Form1 &w = *f.form;
    content.replace("<glyphs>", QFile::encodeName(f.glyphs.path()));
    QVERIFY(writeFile(configFile(), content));

    const ModalAnswerer chooser(chooseFolder(folderOf(f.glyphs)), ModalAnswerer::Scope::EveryDialog);
    QVERIFY(f.load());
    qInfo("chooser shown: %d, folder: %s", chooser.count(), qPrintable(w.txtPicPath->text().left(60)));
    // What is read is used only where the banner could start from it; otherwise the chooser opens.
    QCOMPARE(chooser.count(), used ? 0 : 1);
    QCOMPARE(w.txtPicPath->text(), f.glyphs.path());
    QVERIFY(runsFrom(f));
    // Choosing a folder now stores it, whatever the file held before.
    w.cmdBrowseP_Click();
    QCOMPARE(w.txtPicPath->text(), f.glyphs.path());
    QCOMPARE(Settings().picPath(), f.glyphs.path());
}

void TestHostileSettings::unwritableSettings_data()
{
    QTest::addColumn<UnwritableSettings::How>("how");
    QTest::newRow("the settings folder is a file") << UnwritableSettings::How::FolderIsAFile;
    QTest::newRow("the settings file is a folder") << UnwritableSettings::How::FileIsAFolder;
    QTest::newRow("the settings path is too long") << UnwritableSettings::How::NameTooLong;
    QTest::newRow("the settings folder is read-only") << UnwritableSettings::How::ReadOnlyFolder;
}

void TestHostileSettings::unwritableSettings()
{
    QFETCH(UnwritableSettings::How, how);
    if (!UnwritableSettings::holdsForThisProcess(how))
        QSKIP("Running as root, where permission bits do not deny writing; the other rows make the store "
              "unwritable in ways that hold for root too.");
    const UnwritableSettings store(how);
    QVERIFY(store.isValid());
    GlyphFolder other;
    const QRgb otherH = qRgb(1, 2, 3);
    other.write("H.bmp", otherH);
    FormFixture f;
    Form1 &w = *f.form;
    QVERIFY(!f.settings.setPicPath(f.glyphs.path()));
    QCOMPARE(Settings().picPath(), QString());

    // First start: nothing stored, so the chooser opens; its OK gives the window the folder.
    QString answer = folderOf(f.glyphs);
    const ModalAnswerer chooser([&answer](QWidget *dialog) { chooseFolder(answer)(dialog); },
                                ModalAnswerer::Scope::EveryDialog);
    QVERIFY(f.load());
    QCOMPARE(chooser.count(), 1);
    QCOMPARE(w.txtPicPath->text(), f.glyphs.path());
    QCOMPARE(Settings().picPath(), QString());
    QVERIFY(runsFrom(f));

    // Again while the banner runs: the next frames come from the new folder.
    w.txtVantrel->setPlainText("Hi");
    w.cmdStart_Click();
    answer = folderOf(other);
    w.cmdBrowseP_Click();
    QCOMPARE(chooser.count(), 2);
    QCOMPARE(w.txtPicPath->text(), other.path());
    QVERIFY(w.run().state().mode != BannerState::Stopped);
    w.Timer1_Timer();
    QCOMPARE(w.picVantrel->picture(19).pixel(0, 0) & RGB_MASK, otherH & RGB_MASK);
    QCOMPARE(Settings().picPath(), QString());
}

QTEST_MAIN(TestHostileSettings)
#include "tst_hostilesettings.moc"
