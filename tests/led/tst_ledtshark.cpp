// SPDX-License-Identifier: MIT
// Wireshark's dissectors, written by others from the protocols' documents, read the E1.31 and
// Art-Net datagrams the encoder makes: a decoder that shares none of our assumptions.
#include "led/led.h"
#include "support/testprocess.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

namespace {

// A URL that does not parse is a mistake in this test's own table, so qFatal ends the whole
// program. It does not return, which is why std::get is reached only with a Target.
Led::Target target(const QString &url)
{
    const auto parsed = Led::parseTarget(url);
    if (std::holds_alternative<QString>(parsed))
        qFatal("%s: %s", qPrintable(url), qPrintable(std::get<QString>(parsed)));
    return std::get<Led::Target>(parsed);
}

// Callers spell out T because its size decides how many bytes are written. Left to deduction, a
// plain literal would be an int and fill four bytes where a field has two.
template<typename T>
void append(QByteArray &to, T value) // little-endian, as the capture file's own header says
{
    value = qToLittleEndian(value);
    to.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// IP and UDP headers are big-endian, unlike the capture file's own fields around them.
void appendBig16(QByteArray &to, quint16 value)
{
    to.append(char(value >> 8));
    to.append(char(value & 0xff));
}

// A capture file of raw IPv4 datagrams from 127.0.0.1 to 127.0.0.1, one UDP datagram each.
QByteArray captureFile(const QList<QByteArray> &datagrams, quint16 port)
{
    QByteArray file;
    // The 24-byte pcap file header: magic number, version 2.4, time zone offset, timestamp
    // accuracy, longest captured packet and link type. A reader learns the byte order from how the
    // magic number is stored.
    append<quint32>(file, 0xa1b2c3d4);
    append<quint16>(file, 2);
    append<quint16>(file, 4);
    append<qint32>(file, 0);
    append<quint32>(file, 0);
    append<quint32>(file, 65535);
    append<quint32>(file, 101); // raw IP
    quint32 second = 1'800'000'000;
    for (const QByteArray &payload : datagrams) {
        QByteArray ip;
        // Version 4 in the high half and a header of five 32-bit words in the low half, which is
        // the 20 bytes counted below.
        ip.append(char(0x45));
        ip.append(char(0));
        // The length field has 16 bits, so a payload may be at most 65507 bytes.
        appendBig16(ip, quint16(20 + 8 + payload.size()));
        appendBig16(ip, 0x1234);
        appendBig16(ip, 0x4000); // do not fragment
        ip.append(char(64));
        ip.append(char(17)); // UDP
        appendBig16(ip, 0);  // checksum, filled in below
        ip.append("\x7f\x00\x00\x01\x7f\x00\x00\x01", 8);
        // The ones' complement sum of the ten header words, taken while the checksum field is
        // still zero. A 638-byte payload sums to 0x1D7E1, which folds to 0xD7E2 and inverts to
        // 0x281D. The second fold takes in a carry the first may produce, as 0x8FFFF gives 0x10007
        // and then 0x0008.
        quint32 sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum += (quint8(ip[i]) << 8) | quint8(ip[i + 1]);
        sum = (sum & 0xffff) + (sum >> 16);
        sum = (sum & 0xffff) + (sum >> 16);
        const quint16 checksum = quint16(~sum);
        ip[10] = char(checksum >> 8);
        ip[11] = char(checksum & 0xff);
        appendBig16(ip, 49152);
        appendBig16(ip, port);
        appendBig16(ip, quint16(8 + payload.size()));
        appendBig16(ip, 0); // no UDP checksum, which IPv4 allows
        ip.append(payload);
        // The record header: seconds, microseconds, bytes stored and bytes on the wire. The two
        // lengths are equal because nothing is cut off.
        append<quint32>(file, second++);
        append<quint32>(file, 0);
        append<quint32>(file, quint32(ip.size()));
        append<quint32>(file, quint32(ip.size()));
        file.append(ip);
    }
    return file;
}

} // namespace

// Checks the encoder against tshark. Each row's URL becomes a Target, whose encoded frames are
// wrapped in IP and UDP headers and written to a capture file; tshark then prints chosen fields,
// one line per datagram, to compare with values worked out from the Target. initTestCase must run
// first, since it finds the program and checks the temporary directory that holds the captures.
class TestLedTshark : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void dissectsAsSent_data();
    void dissectsAsSent();

private:
    QString m_tshark;
    QTemporaryDir m_dir;
};

void TestLedTshark::initTestCase()
{
    m_tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    // Skipping in initTestCase skips every test in the class, so a machine without tshark reports
    // a skip and not a failure.
    if (m_tshark.isEmpty())
        QSKIP("tshark is not installed (Debian: apt-get install tshark), so no outside decoder reads the "
              "datagrams");
    QVERIFY(m_dir.isValid());
}

void TestLedTshark::dissectsAsSent_data()
{
    QTest::addColumn<QString>("url");
    // 64 * 32 = 2048 pixels at 170 to a universe take 13 universes, 300 to 312.
    QTest::newRow("sacn 64x32 from universe 300, priority 150")
        << "sacn://s?width=64&height=32&universe=300&priority=150&source=Shop%20sign";
    QTest::newRow("sacn 32x8, default priority") << "sacn://s?width=32&height=8";
    QTest::newRow("sacn one pixel, priority 0") << "sacn://s?width=1&height=1&universe=63999&priority=0";
    // Its 13 universes run from 250 to 262. Art-Net keeps the bits above the low eight in a
    // separate net field, so passing from 255 to 256 tests that both parts are written.
    QTest::newRow("artnet 64x32 across a net") << "artnet://s?width=64&height=32&universe=250";
    // 171 pixels are one more than a universe holds, so each frame has a second datagram, in
    // universe 1, carrying a single pixel.
    QTest::newRow("artnet one pixel in the last universe") << "artnet://s?width=171&height=1&universe=0";
    QTest::newRow("artnet last universe") << "artnet://s?width=170&height=1&universe=32767";
}

void TestLedTshark::dissectsAsSent()
{
    QFETCH(QString, url);
    const Led::Target t = target(url);
    const bool sacn = t.protocol == Led::Protocol::Sacn;
    Led::Encoder encoder(t);
    const Led::Picture picture = Led::testPattern(t.width, t.height);
    // Three frames, so that the sequence numbers move on.
    QList<QByteArray> datagrams;
    for (int frame = 0; frame < 3; ++frame)
        datagrams += encoder.encode(picture);
    // E1.31's farewell: the frame three times more, the stream marked terminated.
    const int beforeFarewell = int(datagrams.size());
    datagrams += encoder.farewell();

    // The row's name makes the file name, so each row has its own capture; names must be unique
    // and free of slashes.
    const QString path = m_dir.filePath(
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')) +
        QStringLiteral(".pcap"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(captureFile(datagrams, t.port));
    // Closing flushes what QFile has buffered; tshark could otherwise read a truncated capture.
    file.close();

    // The order of these fields is the order of the columns tshark prints, so it must match the
    // order in which the expected list is built below. The flag normalised there is found by its
    // position, index 6.
    const QStringList fields =
        sacn ? QStringList{QStringLiteral("acn.dmx.universe"),    QStringLiteral("acn.dmx.seq_number"),
                           QStringLiteral("acn.dmx.count"),       QStringLiteral("acn.dmx.priority"),
                           QStringLiteral("acn.dmx.source_name"), QStringLiteral("acn.cid"),
                           QStringLiteral("acn.dmx.option_s")}
             : QStringList{QStringLiteral("artnet.output.universe"), QStringLiteral("artnet.output.sequence"),
                           QStringLiteral("artnet.output.length")};
    // The -n option turns off name lookups. The separator must not occur in any field, so a source
    // name in the table cannot contain a vertical bar.
    QStringList args{QStringLiteral("-r"),         path,
                     QStringLiteral("-n"),         QStringLiteral("-T"),
                     QStringLiteral("fields"),     QStringLiteral("-E"),
                     QStringLiteral("separator=|")};
    if (sacn)
        args << QStringLiteral("--enable-heuristic") << QStringLiteral("acn") << QStringLiteral("-o")
             << QStringLiteral("acn.dmx_enable:TRUE");
    for (const QString &field :
         fields + QStringList{QStringLiteral("_ws.malformed"), QStringLiteral("_ws.expert.severity")})
        args << QStringLiteral("-e") << field;
    QProcess tshark;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path()); // no profile of the user's
    tshark.setProcessEnvironment(environment);
    tshark.start(m_tshark, args);
    const Finished done = finish(tshark);
    QVERIFY2(done.exitCode == 0, qPrintable(done.err));

    // Skipping empty parts drops only the piece after the last newline: even a datagram with no
    // decoded fields prints its separators, and so still counts as a line.
    const QStringList lines = done.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), datagrams.size());
    const int perFrame = Led::datagramsPerFrame(t);
    for (int i = 0; i < lines.size(); ++i) {
        // Relies on datagrams arriving frame by frame, universes ascending. With 13 to a frame,
        // index 27 is frame 2, position 1: the starting universe plus 1, sequence number 3. The
        // farewell frames continue the same count.
        const int frame = i / perFrame, inFrame = i % perFrame;
        // Every universe whole: 512 slots after E1.31's start code, 512 Art-Net channels.
        QStringList want{QString::number(t.universe + inFrame), QString::number(frame + 1)};
        if (sacn)
            want << QStringLiteral("513") << QString::number(t.priority) << t.sourceName
                 << encoder.cid().toString(QUuid::WithoutBraces)
                 << (i < beforeFarewell ? QStringLiteral("0") : QStringLiteral("1"));
        else
            want << QStringLiteral("512");
        want << QString() << QString(); // neither malformed nor any expert complaint
        // Empty parts are kept here, since the last two columns are expected to be empty and must
        // still be present.
        QStringList got = lines[i].split(QLatin1Char('|'));
        // The size check keeps a short line from being indexed out of range; it then fails in the
        // comparison, which shows what differs.
        if (sacn && got.size() > 6) // tshark writes a flag as 0/1 or, in later versions, False/True
            got[6] = got[6] == QLatin1String("True")    ? QStringLiteral("1")
                     : got[6] == QLatin1String("False") ? QStringLiteral("0")
                                                        : got[6];
        QCOMPARE(got, want);
    }
}

// Creates a QCoreApplication without needing a display, which suits a test that runs a QProcess.
QTEST_GUILESS_MAIN(TestLedTshark)
#include "tst_ledtshark.moc"
