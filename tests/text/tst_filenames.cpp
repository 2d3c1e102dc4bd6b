// SPDX-License-Identifier: MIT
#include "text/filenames.h"
#include "text/preparetext.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

// File names as the system holds them: bytes that are no UTF-8 come through a QString and back,
// so that a name Qt would turn into U+FFFD still opens its file.
class TestFileNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void aNameOfNoUtf8OpensItsFile();
};

void TestFileNames::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ASCII") << QByteArray("/tmp/ticker.txt") << true;
    QTest::newRow("UTF-8") << QByteArray("J\xc3\xbcrgen \xe5\xad\x97") << true;
    QTest::newRow("beyond the BMP") << QByteArray("carp \xf0\x9f\x8e\x8f.txt") << true;
    QTest::newRow("Latin-1 bytes") << QByteArray("bad\xff\xfe") << false;
    QTest::newRow("a lone continuation byte") << QByteArray("a\x80z") << false;
    QTest::newRow("broken off at the end") << QByteArray("caf\xc3") << false;
    QTest::newRow("an overlong slash") << QByteArray("a\xc0\xafz") << false;
    QTest::newRow("an encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
    QTest::newRow("valid after invalid") << QByteArray("\xff\xc3\xa9\xff") << false;
}

void TestFileNames::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const QString name = FileNameFromSystem(bytes);
    QCOMPARE(FileNameToSystem(name), bytes);
    // Names that are UTF-8 are their text, as everywhere else.
    if (utf8)
        QCOMPARE(name, QString::fromUtf8(bytes));
    else
        QVERIFY(!name.contains(QChar::ReplacementCharacter));
}

void TestFileNames::aNameOfNoUtf8OpensItsFile()
{
    QTemporaryDir dir;
    const QByteArray raw = QFile::encodeName(dir.path()) + "/bad\xff\xfe.txt";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "Hi", 2), ssize_t(2));
    ::close(fd);
    const auto removeRaw = qScopeGuard([&raw] { ::unlink(raw.constData()); });

    const QString name = FileNameFromSystem(raw);
    QVERIFY(IsRegularFile(name));
    QVERIFY(PathExists(name));
    QVERIFY(!IsDirectory(name));
    QCOMPARE(ReadSourceFile(name), std::optional<QString>(QStringLiteral("Hi")));
    // Qt's own name for it opens nothing.
    QVERIFY(!ReadSourceFile(QFile::decodeName(raw)));
}

QTEST_APPLESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
