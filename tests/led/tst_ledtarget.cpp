// SPDX-License-Identifier: MIT
#include "led/led.h"

#include <QTest>

using Led::Layout;
using Led::Origin;
using Led::Protocol;

namespace {
// Gives the parser's message when the URL was refused and an empty string when it was taken. The
// check comes before std::get because std::get throws on a variant that holds the other type, and
// this may be called as a failure message's argument even when parsing succeeded.
QString refusal(const std::variant<Led::Target, QString> &parsed)
{
    return std::holds_alternative<QString>(parsed) ? std::get<QString>(parsed) : QString();
}
} // namespace

// Feeds sign URLs to Led::parseTarget, which returns either a Target or a one-line refusal, and
// checks both outcomes. Each slot ending in _data fills a table, and Qt Test runs the slot of the
// same name once for each row. One more slot checks the port and multicast group helpers directly.
// No state passes between slots, so a new case is normally just a new row.
class TestLedTarget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsEverySetting();
    void readsDefaultsAndHosts_data();
    void readsDefaultsAndHosts();
    void refusesWithOneLineNamingThePart_data();
    void refusesWithOneLineNamingThePart();
    void namesTheDefaultPortsAndGroups();
};

void TestLedTarget::readsEverySetting()
{
    const QString url =
        QStringLiteral("sacn://10.0.0.7:6000?universe=300&width=64&height=32&layout=serpentine-columns"
                       "&origin=bottom-right&rotate=270&flip=xy&order=grb&brightness=128&gamma=2.2"
                       "&fps=30&priority=150&source=Shop%20window%20%C3%A9&multicast=1");
    const auto parsed = Led::parseTarget(url);
    QVERIFY2(std::holds_alternative<Led::Target>(parsed), qPrintable(refusal(parsed)));
    const Led::Target t = std::get<Led::Target>(parsed);
    // The URL is kept exactly as written, with its percent escapes, while sourceName below is
    // decoded: %20 becomes a space and the two bytes %C3%A9 become the one character U+00E9.
    QCOMPARE(t.url, url);
    QCOMPARE(t.protocol, Protocol::Sacn);
    QCOMPARE(t.host, QStringLiteral("10.0.0.7"));
    QCOMPARE(t.port, quint16(6000));
    QCOMPARE(t.universe, 300);
    QCOMPARE(t.width, 64);
    QCOMPARE(t.height, 32);
    QCOMPARE(t.layout, Layout::SerpentineColumns);
    QCOMPARE(t.origin, Origin::BottomRight);
    QCOMPARE(t.rotate, 270);
    QVERIFY(t.flipX && t.flipY);
    // The colour order is accepted in lower case and stored in upper case. Layout names are
    // stricter: the refusal table expects "Rows" to be turned down.
    QCOMPARE(t.order, QStringLiteral("GRB"));
    QCOMPARE(t.brightness, 128);
    QCOMPARE(t.gamma, 2.2);
    QCOMPARE(t.fps, 30);
    QCOMPARE(t.priority, 150);
    QCOMPARE(t.sourceName, QStringLiteral("Shop window \u00e9"));
    QVERIFY(t.multicast);
    // A turn of 270 degrees swaps the sides: the 64 by 32 picture lands on a panel 32 wide and 64
    // high, while width and height keep the values from the URL.
    QCOMPARE(Led::panelWidth(t), 32);
    QCOMPARE(Led::panelHeight(t), 64);
}

void TestLedTarget::readsDefaultsAndHosts_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("universe");
    QTest::addColumn<bool>("multicast");

    // Each streamed value must have the type of its column, in the order the columns were added.
    // The protocol therefore goes in as an int, and the test casts the parsed one to match.
    const auto row = [](const char *name, const char *url, Protocol p, const char *host, int port,
                        int universe, bool multicast = false) {
        QTest::newRow(name) << QString::fromUtf8(url) << int(p) << QString::fromUtf8(host) << port << universe
                            << multicast;
    };
    row("ddp", "ddp://sign.local?width=32&height=8", Protocol::Ddp, "sign.local", 4048, 1);
    // A lone slash counts as no path; the refusal table has "/leds" for a real one.
    row("ddp slash", "ddp://sign.local/?width=32&height=8", Protocol::Ddp, "sign.local", 4048, 1);
    row("sacn", "sacn://192.168.1.20?width=32&height=8", Protocol::Sacn, "192.168.1.20", 5568, 1);
    // Covers two things at once: the scheme is matched without regard to case, and e131 is another
    // spelling of Protocol::Sacn.
    row("e131 alias", "E131://192.168.1.20?width=32&height=8&universe=7", Protocol::Sacn, "192.168.1.20",
        5568, 7);
    // The host name "multicast" turns the flag on by itself, without multicast=1.
    row("sacn multicast host", "sacn://multicast?width=32&height=8&universe=2", Protocol::Sacn, "multicast",
        5568, 2, true);
    // The brackets only delimit an IPv6 address in a URL, so the stored host is without them.
    row("artnet", "artnet://[fe80::1]?width=32&height=8", Protocol::ArtNet, "fe80::1", 6454, 1);
    // Universe 0 is valid for Art-Net but refused for sACN, so the lower bound depends on the
    // protocol.
    row("artnet universe 0", "artnet://node?universe=0&width=1&height=1", Protocol::ArtNet, "node", 6454, 0);
    // 170 pixels of three channels take 510 of a universe's 512, so the sign still fits in the
    // last universe. One more pixel would need universe 32768, which the refusal table checks.
    row("artnet last universe", "artnet://node?universe=32767&width=170&height=1", Protocol::ArtNet, "node",
        6454, 32767);
    row("wled port", "wled://[::1]:21325?width=32&height=8", Protocol::Wled, "::1", 21325, 1);
    // 256 by 256 is 65536 pixels, the most a sign may have; 4096 by 16 in the next row reaches the
    // same total with a long side.
    row("largest sign", "wled://w?width=256&height=256", Protocol::Wled, "w", 21324, 1);
    row("longest strip", "ddp://d?width=4096&height=16", Protocol::Ddp, "d", 4048, 1);
}

void TestLedTarget::readsDefaultsAndHosts()
{
    QFETCH(QString, url);
    QFETCH(int, protocol);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, universe);
    QFETCH(bool, multicast);
    const auto parsed = Led::parseTarget(url);
    QVERIFY2(std::holds_alternative<Led::Target>(parsed), qPrintable(refusal(parsed)));
    const Led::Target t = std::get<Led::Target>(parsed);
    QCOMPARE(int(t.protocol), protocol);
    QCOMPARE(t.host, host);
    QCOMPARE(int(t.port), port);
    QCOMPARE(t.universe, universe);
    QCOMPARE(t.multicast, multicast);
    // No row sets any of these, so the constants here are the defaults, whatever the protocol.
    QCOMPARE(t.layout, Layout::Rows);
    QCOMPARE(t.origin, Origin::TopLeft);
    QCOMPARE(t.order, QStringLiteral("RGB"));
    QCOMPARE(t.brightness, 255);
    QCOMPARE(t.gamma, 1.0);
    // Zero stands for a rate that was not given. Writing fps=0 in a URL is refused, so the two
    // cases cannot be confused.
    QCOMPARE(t.fps, 0);
}

void TestLedTarget::refusesWithOneLineNamingThePart_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("named"); // what the line must begin with

    const auto row = [](const char *name, const char *url, const char *named) {
        QTest::newRow(name) << QString::fromUtf8(url) << QString::fromUtf8(named);
    };
    // Supplies a valid size so that the refusal comes from the setting under test and not from a
    // missing width or height. It starts with an ampersand, so the URL before it must already have
    // its question mark.
    const char *const size = "&width=32&height=8";
    // The joined QByteArray lives until the end of the full expression, so the pointer stays valid
    // while row copies the text into a QString.
    const auto sized = [&](const char *name, const char *url, const char *named) {
        row(name, (QByteArray(url) + size).constData(), named);
    };
    row("empty", "", "the URL is empty");
    row("no scheme", "sign.local", "'sign.local': not a URL");
    row("unknown scheme", "http://sign.local?width=32&height=8", "http://: not a sign's scheme");
    row("no host", "ddp://?width=32&height=8", "host: the URL names no host");
    row("user", "ddp://me@sign?width=32&height=8", "host: a sign's URL takes no user name");
    row("bad host", "ddp://sign$?width=32&height=8", "host 'sign$'");
    row("open v6", "ddp://[::1?width=32&height=8", "host '[::1'");
    // There is no height here either, so this also pins the order of the checks: the space is
    // reported before the missing size.
    row("space", "ddp://sign local?width=32", "the URL holds a space");
    // The message repeats the setting still percent-encoded. Decoded, the %0A would break the
    // refusal into two lines.
    sized("a line break, percent-encoded", "ddp://sign?layout=%0Arows", "layout=%0Arows: a setting holds");
    // A backtick is not a hex digit, so this is no proper escape, yet it must be refused as well
    // and repeated as written. The next row puts the same text in a setting's name.
    sized("a carriage return from a loose escape", "sacn://sign?layout=%`dwin",
          "layout=%`dwin: a setting holds");
    sized("a setting's name with a loose escape and no value", "sacn://sign?layoutC%`dwin",
          "layoutC%`dwin: a setting holds");
    row("port 0", "ddp://sign:0?width=32&height=8", "port '0'");
    row("port too high", "ddp://sign:65536?width=32&height=8", "port '65536'");
    row("port empty", "ddp://sign:?width=32&height=8", "port: ':'");
    row("port words", "ddp://sign:http?width=32&height=8", "port 'http'");
    row("path", "ddp://sign/leds?width=32&height=8", "/leds: a sign's URL takes no path");
    row("fragment", "ddp://sign?width=32&height=8#top", "#top: a sign's URL takes no fragment");
    row("no size", "ddp://sign", "width: a sign needs its size");
    row("no height", "ddp://sign?width=32", "height: a sign needs its size");
    row("width 0", "ddp://sign?width=0&height=8", "width=0:");
    row("height 0", "ddp://sign?width=8&height=0", "height=0:");
    row("width 100000", "ddp://sign?width=100000&height=1", "width=100000:");
    row("width negative", "ddp://sign?width=-5&height=1", "width=-5:");
    row("width plus", "ddp://sign?width=+5&height=1", "width=+5:");
    // Too large for a 32-bit int; the message must still show the digits as given, not a wrapped
    // number.
    row("width huge", "ddp://sign?width=99999999999999&height=1", "width=99999999999999:");
    row("width decimal", "ddp://sign?width=3.5&height=1", "width=3.5:");
    // Here the product is what is refused, 4096 * 4096 = 16777216, so the line names both sides.
    row("too many pixels", "ddp://sign?width=4096&height=4096", "width=4096&height=4096: 16777216 pixels");
    row("just too many", "ddp://sign?width=257&height=256", "width=257&height=256: 65792 pixels");
    sized("sacn universe 0", "sacn://sign?universe=0", "universe=0:");
    sized("sacn universe 64000", "sacn://sign?universe=64000", "universe=64000:");
    sized("artnet universe 32768", "artnet://sign?universe=32768", "universe=32768:");
    sized("artnet universe -1", "artnet://sign?universe=-1", "universe=-1:");
    // 32 * 8 = 256 pixels at 170 to a universe need two universes. Starting at 63999, the last one
    // allowed, the second would be 64000.
    row("sacn universes run out", "sacn://sign?universe=63999&width=32&height=8",
        "universe=63999: 256 pixels take universes 63999 to 64000");
    row("artnet universes run out", "artnet://sign?universe=32767&width=171&height=1",
        "universe=32767: 171 pixels take universes 32767 to 32768");
    sized("universe for ddp", "ddp://sign?universe=2", "universe: only sacn:// and artnet://");
    sized("priority for artnet", "artnet://sign?priority=100", "priority: only sacn://");
    sized("source for wled", "wled://sign?source=x", "source: only sacn://");
    sized("timeout for ddp", "ddp://sign?timeout=5", "timeout: only wled://");
    sized("multicast for artnet", "artnet://sign?multicast=1", "multicast: only sacn://");
    sized("layout", "ddp://sign?layout=zigzag", "layout=zigzag:");
    sized("layout case", "ddp://sign?layout=Rows", "layout=Rows:");
    sized("origin", "ddp://sign?origin=centre", "origin=centre:");
    sized("rotate 45", "ddp://sign?rotate=45", "rotate=45:");
    sized("rotate 360", "ddp://sign?rotate=360", "rotate=360:");
    sized("flip", "ddp://sign?flip=z", "flip=z:");
    sized("order short", "ddp://sign?order=RG", "order=RG:");
    sized("order twice", "ddp://sign?order=RRB", "order=RRB:");
    sized("order white", "ddp://sign?order=RGBW", "order=RGBW:");
    sized("brightness 256", "ddp://sign?brightness=256", "brightness=256:");
    sized("gamma 0.5", "ddp://sign?gamma=0.5", "gamma=0.5:");
    sized("gamma 3.1", "ddp://sign?gamma=3.1", "gamma=3.1:");
    // Every ordered comparison with NaN is false, so a check that only looks for values below or
    // above the limits would let it through.
    sized("gamma nan", "ddp://sign?gamma=nan", "gamma=nan:");
    sized("gamma exponent", "ddp://sign?gamma=2e0", "gamma=2e0:");
    sized("fps 0", "ddp://sign?fps=0", "fps=0:");
    sized("fps 241", "ddp://sign?fps=241", "fps=241:");
    sized("priority 201", "sacn://sign?priority=201", "priority=201:");
    sized("source empty", "sacn://sign?source=", "source: the source name is empty");
    // Exactly 64 digits. E1.31 gives the source name a 64-byte field that includes a terminating
    // null, so 63 bytes is the longest name that fits.
    row("source 64 bytes",
        "sacn://"
        "sign?width=1&height=1&source=0123456789012345678901234567890123456789012345678901234567890123",
        "source: the source name is 64 bytes");
    row("source 32 two-byte letters", // 64 bytes of UTF-8 in 32 characters
        "sacn://sign?width=1&height=1&source="
        "%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9"
        "%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9",
        "source: the source name is 64 bytes");
    sized("source control", "sacn://sign?source=a%0Ab", "source: the source name holds a control");
    sized("multicast yes", "sacn://sign?multicast=yes", "multicast=yes:");
    // The host asks for multicast and the setting denies it; the contradiction is refused rather
    // than settled in favour of one.
    sized("multicast host but off", "sacn://multicast?multicast=0", "multicast=0:");
    sized("timeout 0", "wled://sign?timeout=0", "timeout=0:");
    sized("timeout 256", "wled://sign?timeout=256", "timeout=256:");
    sized("unknown", "ddp://sign?colour=red", "colour: no such setting");
    sized("no value", "ddp://sign?multicast", "multicast: the setting has no value");
    row("twice", "ddp://sign?width=32&width=16&height=8", "width: the setting is given twice");
}

void TestLedTarget::refusesWithOneLineNamingThePart()
{
    QFETCH(QString, url);
    QFETCH(QString, named);
    const auto parsed = Led::parseTarget(url);
    QVERIFY2(std::holds_alternative<QString>(parsed), "taken as a sign");
    const QString line = std::get<QString>(parsed);
    // Only the beginning is compared, so the rest of a message can be reworded without touching
    // the table.
    QVERIFY2(line.startsWith(named), qPrintable(line));
    QVERIFY2(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')), qPrintable(line));
}

void TestLedTarget::namesTheDefaultPortsAndGroups()
{
    QCOMPARE(Led::defaultPort(Protocol::Ddp), quint16(4048));
    QCOMPARE(Led::defaultPort(Protocol::Sacn), quint16(5568));
    QCOMPARE(Led::defaultPort(Protocol::ArtNet), quint16(6454));
    QCOMPARE(Led::defaultPort(Protocol::Wled), quint16(21324));
    QCOMPARE(Led::multicastGroup(1), QStringLiteral("239.255.0.1"));
    // The last two parts are the universe's high and low bytes: 300 is 1 * 256 + 44, and 63999 is
    // 249 * 256 + 255.
    QCOMPARE(Led::multicastGroup(300), QStringLiteral("239.255.1.44"));
    QCOMPARE(Led::multicastGroup(63999), QStringLiteral("239.255.249.255"));
}

QTEST_APPLESS_MAIN(TestLedTarget)
#include "tst_ledtarget.moc"
