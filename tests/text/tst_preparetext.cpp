#include "support/fixedclock.h"
#include "text/filechannel.h"
#include "text/preparetext.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QDateTime at(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace

class TestPrepareText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void expansions_data();
    void expansions();
    void stamps_data();
    void stamps();
    void clockIsReadAtEachReplacement();
    void passLengthFollowsTheClock();
    void typedLineBreaksBecomeCrLf();
    void textIsCutToTheCounterLimit_data();
    void textIsCutToTheCounterLimit();

    void fileIsReadByteForByte();
    void fileFailuresAssignNothing_data();
    void fileFailuresAssignNothing();
    void fileIsReadAfreshEachPass();
    void channelIsClosedAfterReading();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestPrepareText::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestPrepareText::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write test file");
    file.write(bytes);
    return path;
}

void TestPrepareText::expansions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prepared");

    const QString gap(20, u' ');
    // 9:05 in the morning of 9 March 2026.
    QTest::newRow("return") << "a/nb" << QStringLiteral("a") + gap + QStringLiteral("b");
    QTest::newRow("two returns in a row") << "/n/n" << gap + gap;
    QTest::newRow("every return of a long text")
        << "Hello/nWorld/nAgain"
        << QStringLiteral("Hello") + gap + QStringLiteral("World") + gap + QStringLiteral("Again");
    QTest::newRow("three gaps") << "a/nb/nc/nd"
                                << QStringLiteral("a") + gap + QStringLiteral("b") + gap +
                                       QStringLiteral("c") + gap + QStringLiteral("d");
    QTest::newRow("date") << "/d"
                          << "3/9/2026";
    QTest::newRow("two dates") << "/d/d"
                               << "3/9/20263/9/2026";
    QTest::newRow("time") << "Hi /t"
                          << "Hi 9:05 AM";
    QTest::newRow("date then time") << "/d/t"
                                    << "3/9/20269:05 AM";
    QTest::newRow("all three") << "/t/n/d" << QStringLiteral("9:05 AM") + gap + QStringLiteral("3/9/2026");
    QTest::newRow("capital N") << "/N"
                               << "/N";
    QTest::newRow("capital D") << "/D"
                               << "/D";
    QTest::newRow("capital T") << "/T"
                               << "/T";
    QTest::newRow("final slash") << "abc/"
                                 << "abc/";
    QTest::newRow("slash before a token") << "//n" << QStringLiteral("/") + gap;
    QTest::newRow("backslash is no token") << "\\n"
                                           << "\\n";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("two lines") << "a\r\nb"
                               << "a\r\nb";
}

void TestPrepareText::expansions()
{
    QFETCH(QString, typed);
    QFETCH(QString, prepared);
    FixedClock clock;
    QString text = QStringLiteral("untouched");
    QVERIFY(PrepareText({Source::Text, typed, {}}, clock.clock(), text));
    QCOMPARE(text, prepared);
}

void TestPrepareText::stamps_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("ninth of March, morning") << at(2026, 3, 9, 9, 5) << "3/9/2026"
                                             << "9:05 AM";
    QTest::newRow("eighteenth of May") << at(2027, 5, 18, 23, 59) << "5/18/2027"
                                       << "11:59 PM";
    QTest::newRow("December") << at(2026, 12, 31, 10, 0) << "12/31/2026"
                              << "10:00 AM";
    QTest::newRow("midnight") << at(2026, 1, 1, 0, 0) << "1/1/2026"
                              << "12:00 AM";
    QTest::newRow("noon") << at(2026, 1, 1, 12, 0) << "1/1/2026"
                          << "12:00 PM";
    QTest::newRow("half past noon") << at(2026, 1, 1, 12, 30) << "1/1/2026"
                                    << "12:30 PM";
    QTest::newRow("one in the afternoon") << at(2026, 1, 1, 13, 7) << "1/1/2026"
                                          << "1:07 PM";
}

void TestPrepareText::stamps()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, date);
    QFETCH(QString, time);
    // The forms are fixed, whatever the user's locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(FormatStamp(when, DateFormat), date);
    QCOMPARE(FormatStamp(when, TimeFormat), time);
    QLocale::setDefault(saved);
}

void TestPrepareText::clockIsReadAtEachReplacement()
{
    FixedClock clock;
    QString text;
    QVERIFY(PrepareText({Source::Text, QStringLiteral("/d /t /t /n"), {}}, clock.clock(), text));
    QCOMPARE(clock.reads, 3);
}

void TestPrepareText::passLengthFollowsTheClock()
{
    FixedClock clock{at(2026, 3, 9, 9, 59)};
    QString text;
    QVERIFY(PrepareText({Source::Text, QStringLiteral("/t"), {}}, clock.clock(), text));
    QCOMPARE(text.size(), 7);
    clock.now = at(2026, 3, 9, 10, 0);
    QVERIFY(PrepareText({Source::Text, QStringLiteral("/t"), {}}, clock.clock(), text));
    QCOMPARE(text.size(), 8);
}

void TestPrepareText::typedLineBreaksBecomeCrLf()
{
    QCOMPARE(TypedTextWithCrLf(QStringLiteral("one\ntwo\n")), QStringLiteral("one\r\ntwo\r\n"));
    QCOMPARE(TypedTextWithCrLf(QStringLiteral("one\r\ntwo")), QStringLiteral("one\r\ntwo"));
    QCOMPARE(TypedTextWithCrLf(QString()), QString());
}

void TestPrepareText::textIsCutToTheCounterLimit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("tail");
    const qsizetype limit = MaxTextLength;
    QTest::newRow("at the limit") << QString(limit, u'x') << int(limit) << "x";
    QTest::newRow("one over") << QString(limit + 1, u'x') << int(limit) << "x";
    QTest::newRow("far over") << QString(100000, u'x') << int(limit) << "x";
    // A token straddling the cut still expands, and its blanks fill the text to the limit.
    QTest::newRow("token across the cut")
        << QString(limit - 1, u'x') + QStringLiteral("/n") << int(limit) << " ";
    QTest::newRow("gaps grow past the limit")
        << QString(QStringLiteral("/n")).repeated(2000) << int(limit) << " ";
}

void TestPrepareText::textIsCutToTheCounterLimit()
{
    QFETCH(QString, typed);
    QFETCH(int, length);
    QFETCH(QString, tail);
    FixedClock clock;
    QString text;
    QVERIFY(PrepareText({Source::Text, typed, {}}, clock.clock(), text));
    QCOMPARE(text.size(), length);
    QVERIFY(text.endsWith(tail));
}

void TestPrepareText::fileIsReadByteForByte()
{
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every.append(char(b));
    const QString path = writeFile(QStringLiteral("bytes.txt"), every + "\r\n/n");
    FixedClock clock;

    const std::optional<QString> raw = ReadSourceFile(path);
    QVERIFY(raw);
    QCOMPARE(raw->size(), 256 + 4);
    for (int b = 0; b < 256; ++b)
        QCOMPARE(raw->at(b).unicode(), char16_t(b));
    QVERIFY(raw->endsWith(QStringLiteral("\r\n/n")));

    QString text;
    QVERIFY(PrepareText({Source::File, QStringLiteral("ignored"), path}, clock.clock(), text));
    QCOMPARE(text, raw->chopped(2) + QString(20, u' '));

    const QString empty = writeFile(QStringLiteral("empty.txt"), {});
    text = QStringLiteral("before");
    QVERIFY(PrepareText({Source::File, {}, empty}, clock.clock(), text));
    QCOMPARE(text, QString());
}

void TestPrepareText::fileFailuresAssignNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("absent.txt"));
    QTest::newRow("directory") << m_dir.path();
}

void TestPrepareText::fileFailuresAssignNothing()
{
    QFETCH(QString, path);
    FixedClock clock;
    QString text = QStringLiteral("kept");
    QVERIFY(!ReadSourceFile(path));
    QVERIFY(!PrepareText({Source::File, QStringLiteral("typed"), path}, clock.clock(), text));
    QCOMPARE(text, QStringLiteral("kept"));
    QVERIFY(!FileChannel::one().isOpen());
}

void TestPrepareText::fileIsReadAfreshEachPass()
{
    const QString path = writeFile(QStringLiteral("changing.txt"), "first");
    FixedClock clock;
    QString text;
    QVERIFY(PrepareText({Source::File, {}, path}, clock.clock(), text));
    QCOMPARE(text, QStringLiteral("first"));
    writeFile(QStringLiteral("changing.txt"), "second/d");
    QVERIFY(PrepareText({Source::File, {}, path}, clock.clock(), text));
    QCOMPARE(text, QStringLiteral("second3/9/2026"));
    QFile::remove(path);
    QVERIFY(!PrepareText({Source::File, {}, path}, clock.clock(), text));
    QCOMPARE(text, QStringLiteral("second3/9/2026"));
}

void TestPrepareText::channelIsClosedAfterReading()
{
    const QString first = writeFile(QStringLiteral("one.txt"), "one");
    const QString second = writeFile(QStringLiteral("two.txt"), "two");
    FileChannel &channel = FileChannel::one();
    // Whatever another command left open on the channel is closed by the next read.
    QVERIFY(channel.open(first));
    QCOMPARE(ReadSourceFile(second).value_or(QString()), QStringLiteral("two"));
    QVERIFY(!channel.isOpen());
    QCOMPARE(ReadSourceFile(first, 2).value_or(QString()), QStringLiteral("on"));
}

QTEST_APPLESS_MAIN(TestPrepareText)
#include "tst_preparetext.moc"
