// SPDX-License-Identifier: MIT
#include "settings/settings.h"
#include "support/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Every test gets a settings folder of its own, so the user's real settings are never read or
// written and no test sees what another left behind.
class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void absentSettingIsEmpty();
    void storedValueLandsInTheIniFile();
    void valueSurvivesANewRun_data();
    void valueSurvivesANewRun();
    void valueLeftByAnEarlierRunIsRead_data();
    void valueLeftByAnEarlierRunIsRead();
    void unwritableStoreReportsFailure_data();
    void unwritableStoreReportsFailure();
    void folderValue_data();
    void folderValue();

private:
    // Usable only between init() and cleanup(), while m_config holds a folder. The name has to
    // match the file that Settings writes there, since the tests read and write it directly.
    QString iniFile() const { return m_config->filePath(u"Vantrel.conf"_s); }
    std::unique_ptr<QTemporaryDir> m_config;
};

// Qt Test calls this before each test function and again before each data row, so rows do not
// share a store either.
void TestSettings::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    // setPath() does not affect QSettings objects that already exist, so it has to come before a
    // test creates its Settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config->path());
}

void TestSettings::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder with everything in it.
    m_config.reset();
}

void TestSettings::absentSettingIsEmpty()
{
    QCOMPARE(Settings().picPath(), QString());
    // Reading writes nothing: the only thing the program ever writes is the chosen folder.
    QVERIFY(!QFile::exists(iniFile()));
}

void TestSettings::storedValueLandsInTheIniFile()
{
    QVERIFY(Settings().setPicPath(u"/srv/glyphs/"_s));

    QFile file(iniFile());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(iniFile()));
    // The file is compared byte for byte, which pins the group, the key's spelling and the lack of
    // quotes around a plain path. A change to any of these could cut users off from a value stored
    // earlier.
    QCOMPARE(file.readAll(), QByteArray("[Settings]\nPicPath=/srv/glyphs/\n"));
}

void TestSettings::valueSurvivesANewRun_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "/home/ann/glyphs/";
    // This is the value that folderValue() makes of the root folder, so it really can be stored.
    QTest::newRow("root") << "//";
    QTest::newRow("spaces") << "/home/ann/my glyphs /";
    // From here on the rows hold characters with a meaning of their own in an INI file, such as
    // list separators, comments, quotes and escapes, which have to be escaped on writing and
    // restored on reading.
    QTest::newRow("comma") << "/data/a,b/";
    QTest::newRow("semicolon and hash") << "/data/a;b#c/";
    QTest::newRow("equals and quotes") << "/data/x=\"y\"/";
    QTest::newRow("backslashes") << "C:\\Glyphs\\";
    QTest::newRow("non-ascii") << QString::fromUtf8("/home/j\u00fcrgen/\u5b57\u5f62/");
}

void TestSettings::valueSurvivesANewRun()
{
    QFETCH(QString, value);
    {
        // The writer's scope ends before anything is read, so the result cannot depend on an
        // object that is still open.
        Settings writer;
        QVERIFY(writer.setPicPath(value));
    }
    // A separate QSettings on the same file, as the next start of the program would open it.
    QSettings reader(iniFile(), QSettings::IniFormat);
    // If a comma were stored unquoted, QSettings would read "/data/a,b/" as a list of two strings,
    // and toString() on that gives an empty string.
    QCOMPARE(reader.value(u"Settings/PicPath"_s).toString(), value);
    QCOMPARE(Settings().picPath(), value);
}

void TestSettings::valueLeftByAnEarlierRunIsRead_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    // The explicit QByteArray is needed: a plain literal would enter the row as a QString and not
    // match the column's type.
    QTest::newRow("plain") << QByteArray("PicPath=/opt/banner/glyphs/") << u"/opt/banner/glyphs/"_s;
    // Written by hand without quotes, a comma would make the value a list.
    QTest::newRow("unquoted comma") << QByteArray("PicPath=/srv/a,b/") << u"/srv/a,b/"_s;
    // QSettings reads this one as a single string and the unquoted one as the list "/srv/a" and
    // "b/". Both have to come out of picPath() as the same path.
    QTest::newRow("quoted comma") << QByteArray("PicPath=\"/srv/a,b/\"") << u"/srv/a,b/"_s;
}

void TestSettings::valueLeftByAnEarlierRunIsRead()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    QFile file(iniFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Settings]\n" + line + "\n");
    // Closed by hand because the object lives on to the end of the test, and buffered text might
    // otherwise not be on disk when Settings reads it.
    file.close();

    QCOMPARE(Settings().picPath(), value);
}

void TestSettings::unwritableStoreReportsFailure_data()
{
    QTest::addColumn<UnwritableSettings::How>("how");
    QTest::newRow("the settings folder is a file") << UnwritableSettings::How::FolderIsAFile;
    QTest::newRow("the settings file is a folder") << UnwritableSettings::How::FileIsAFolder;
    QTest::newRow("the settings path is too long") << UnwritableSettings::How::NameTooLong;
    QTest::newRow("the settings folder is read-only") << UnwritableSettings::How::ReadOnlyFolder;
}

void TestSettings::unwritableStoreReportsFailure()
{
    QFETCH(UnwritableSettings::How, how);
    // Asked for each row on its own, so a run as root skips the read-only row and still tests the
    // other three.
    if (!UnwritableSettings::holdsForThisProcess(how))
        QSKIP(
            "Running as root, where permission bits do not deny writing; the other rows hold for root too.");
    const UnwritableSettings store(how);
    QVERIFY(store.isValid());

    QVERIFY(!Settings().setPicPath(u"/srv/glyphs/"_s));
    // A new Settings must not see the value that failed to be stored, for example from something
    // kept in memory.
    QCOMPARE(Settings().picPath(), QString());
}

void TestSettings::folderValue_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("value");
    QTest::newRow("folder") << "/home/ann/glyphs"
                            << "/home/ann/glyphs/";
    // The separator is appended without looking at what the folder ends with: "/" becomes "//" and
    // "/home/ann/" becomes "/home/ann//".
    QTest::newRow("root doubles the separator") << "/"
                                                << "//";
    QTest::newRow("trailing separator is doubled too") << "/home/ann/"
                                                       << "/home/ann//";
#ifdef Q_OS_WIN
    // Slashes are turned into backslashes as well, so "C:/" becomes "C:" followed by two
    // backslashes, the converted one and the appended one.
    QTest::newRow("drive root") << "C:/"
                                << "C:\\\\";
    QTest::newRow("windows folder") << "C:/Glyphs"
                                    << "C:\\Glyphs\\";
#endif
}

void TestSettings::folderValue()
{
    QFETCH(QString, folder);
    QFETCH(QString, value);
    QCOMPARE(Settings::folderValue(folder), value);
}

// Settings and files need no window system, so a QCoreApplication is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
