// SPDX-License-Identifier: MIT
#include "led/led.h"
#include "support/leddecoder.h"

#include <QTest>

#include <cmath>

using Led::Layout;
using Led::Origin;
using Led::Protocol;

// Checks that LED pictures become the right datagrams for DDP, E1.31 (sacn), Art-Net and WLED.
// target() turns a URL into settings, Led::Encoder turns a picture into datagrams, and LedDecoder
// reads them back for comparison with what was sent. Because an error made alike in encoder and
// decoder would cancel out, some tests look at raw bytes or at wire orders written out by hand. An
// encoder keeps its sequence number from one encode() to the next, so tests of numbering reuse one
// object and depend on the order of calls.
Q_DECLARE_METATYPE(Led::Layout)
Q_DECLARE_METATYPE(Led::Origin)
Q_DECLARE_METATYPE(Led::Protocol)

namespace {

// parseTarget() returns either a target or an error text. A bad URL here is a mistake in the test
// itself, so qFatal() ends the whole run with the message; it does not return, and the last line
// is reached only with a target.
Led::Target target(const QString &url)
{
    const auto parsed = Led::parseTarget(url);
    if (std::holds_alternative<QString>(parsed))
        qFatal("%s: %s", qPrintable(url), qPrintable(std::get<QString>(parsed)));
    return std::get<Led::Target>(parsed);
}

// Every pixel its own colour, no two channels of a pixel alike, so that a pixel in the wrong
// place or a channel in the wrong order shows.
Led::Picture numbered(int width, int height)
{
    Led::Picture picture(width, height);
    for (int i = 0; i < width * height; ++i) {
        std::uint8_t *p = picture.rgb.data() + std::size_t(i) * 3;
        // The first two channels hold the index: its low byte, and its high byte with the top bit
        // flipped. That keeps up to 65,536 pixels distinct, just enough for the 256x256 sign.
        // Pixel 300 (0x12c) gets 44 and 129, and its third channel is 0x40 | 28 = 92.
        p[0] = std::uint8_t(i & 0xff);
        p[1] = std::uint8_t(0x80 ^ (i >> 8));
        p[2] = std::uint8_t(0x40 | ((i * 37) & 0x3f));
        // Pixel 64 shows the need: its first channel is 0x40 and the third would be 0x40 too, so
        // the third becomes 0xc0.
        if (p[2] == p[0] || p[2] == p[1])
            p[2] ^= 0x80;
    }
    return picture;
}

// Returns an empty string when the pictures are equal. The sizes are compared first, because the
// loop below reads both pictures with the wanted picture's coordinates.
QString firstDifference(const Led::Picture &got, const Led::Picture &want)
{
    if (got.width != want.width || got.height != want.height)
        return QStringLiteral("%1x%2 where %3x%4 was sent")
            .arg(got.width)
            .arg(got.height)
            .arg(want.width)
            .arg(want.height);
    for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
            const std::uint8_t *g = got.pixel(x, y);
            const std::uint8_t *w = want.pixel(x, y);
            if (g[0] != w[0] || g[1] != w[1] || g[2] != w[2])
                return QStringLiteral("pixel (%1, %2) is %3,%4,%5, not %6,%7,%8")
                    .arg(x)
                    .arg(y)
                    .arg(g[0])
                    .arg(g[1])
                    .arg(g[2])
                    .arg(w[0])
                    .arg(w[1])
                    .arg(w[2]);
        }
    }
    return {};
}

// Both loops in comesBackPixelForPixel_data() draw on this list, one by index modulo 4, so a
// scheme added here must change that number as well.
const char *const schemes[] = {"ddp", "sacn", "artnet", "wled"};

} // namespace

// Tests the encoder from the order of pixels on the wire up to whole pictures, together with the
// level table and the test pattern that goes with it.
class TestLedEncoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wiresEachPixelAsDrawn_data();
    void wiresEachPixelAsDrawn();
    void comesBackPixelForPixel_data();
    void comesBackPixelForPixel();
    void splitsFramesAtEachProtocolsBoundaries_data();
    void splitsFramesAtEachProtocolsBoundaries();
    void countsSequenceNumbersFrameByFrame_data();
    void countsSequenceNumbersFrameByFrame();
    void sendsTheE131SourcesIdentity();
    void saysFarewellOnlyInE131();
    void levelsFollowBrightnessAndGamma();
    void appliesLevelsOnTheWire();
    void fitsAPictureOfAnotherSize();
    void testPatternShowsEveryTurnAndMirror();
};

// Small signs written out by hand: the pixels of a 3x2 picture
//   a b c
//   d e f
// in the order they travel, for wirings and orientations.
void TestLedEncoder::wiresEachPixelAsDrawn_data()
{
    // The settings are appended to a URL that already has a query, which is why each begins with
    // "&". The wire column names the pixels in the order they leave.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("wire");
    QTest::newRow("rows") << ""
                          << "abcdef";
    // Every second row runs backwards, as on a strip laid in a zigzag: a b c, then f e d.
    QTest::newRow("serpentine rows") << "&layout=serpentine-rows"
                                     << "abcfed";
    QTest::newRow("columns") << "&layout=columns"
                             << "adbecf";
    // The columns are a d, b e and c f, and the middle one is reversed.
    QTest::newRow("serpentine columns") << "&layout=serpentine-columns"
                                        << "adebcf";
    QTest::newRow("rows from top-right") << "&origin=top-right"
                                         << "cbafed";
    // The origin says where the strip starts, so the bottom row goes out first, still from left to
    // right.
    QTest::newRow("rows from bottom-left") << "&origin=bottom-left"
                                           << "defabc";
    QTest::newRow("rows from bottom-right") << "&origin=bottom-right"
                                            << "fedcba";
    // Which line is reversed depends on the order of travel, not on the position in the picture:
    // the bottom row comes first and runs forwards, the top row comes second and runs back.
    QTest::newRow("serpentine rows from bottom-left") << "&layout=serpentine-rows&origin=bottom-left"
                                                      << "defcba";
    // Starting at the right, the columns are c f, b e and a d; the second of them is reversed to e
    // b.
    QTest::newRow("serpentine columns from top-right") << "&layout=serpentine-columns&origin=top-right"
                                                       << "cfebad";
    QTest::newRow("columns from bottom-right") << "&layout=columns&origin=bottom-right"
                                               << "fcebda";
    // Turned clockwise onto a 2x3 panel: d a / e b / f c.
    QTest::newRow("rotate 90") << "&rotate=90"
                               << "daebfc";
    // The layout applies to the turned panel, not to the picture: the columns of d a / e b / f c
    // are d e f and a b c.
    QTest::newRow("rotate 90 columns") << "&rotate=90&layout=columns"
                                       << "defabc";
    QTest::newRow("rotate 180") << "&rotate=180"
                                << "fedcba";
    // c f / b e / a d
    QTest::newRow("rotate 270") << "&rotate=270"
                                << "cfbead";
    QTest::newRow("flip x") << "&flip=x"
                            << "cbafed";
    QTest::newRow("flip y") << "&flip=y"
                            << "defabc";
    QTest::newRow("flip xy") << "&flip=xy"
                             << "fedcba";
    // Mirrored (c b a / f e d), then turned: f c / e b / d a; and (d e f / a b c): a d / b e / c f.
    QTest::newRow("flip x then rotate 90") << "&flip=x&rotate=90"
                                           << "fcebda";
    // The turned panel has rows a d, b e and c f, of which the second is reversed. Turning before
    // mirroring would give another order, so this row fixes the sequence of the two steps.
    QTest::newRow("flip y then rotate 90 serpentine") << "&flip=y&rotate=90&layout=serpentine-rows"
                                                      << "adebcf";
}

void TestLedEncoder::wiresEachPixelAsDrawn()
{
    QFETCH(QString, settings);
    QFETCH(QString, wire);
    // The width and height in the URL are those of the picture as drawn. With a quarter turn the
    // panel behind it is 2 wide and 3 high.
    Led::Encoder encoder(target(QStringLiteral("ddp://sign?width=3&height=2") + settings));
    Led::Picture picture(3, 2);
    // Only the red channel carries a letter. In the default RGB order that is the first byte of
    // each pixel.
    for (int i = 0; i < 6; ++i)
        picture.rgb[std::size_t(i) * 3] = std::uint8_t('a' + i);
    const QList<QByteArray> datagrams = encoder.encode(picture);
    QCOMPARE(datagrams.size(), 1);
    QString got;
    // The pixel data follow a DDP header of 10 bytes, with 3 bytes for each pixel, so the fourth
    // pixel's letter is at 10 + 9 = 19. Reading the bytes directly keeps LedDecoder out of this
    // test.
    for (int i = 0; i < 6; ++i)
        got += QLatin1Char(datagrams[0].at(10 + i * 3));
    QCOMPARE(got, wire);
}

void TestLedEncoder::comesBackPixelForPixel_data()
{
    QTest::addColumn<QString>("url");
    const char *const layouts[] = {"rows", "serpentine-rows", "columns", "serpentine-columns"};
    const char *const origins[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
    const char *const flips[] = {"none", "x", "y", "xy"};
    const char *const orders[] = {"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"};
    // Every wiring and orientation on a sign whose sides differ, each protocol taking a share.
    int n = 0;
    // Four layouts, origins, turns and flips make 256 rows, 64 for each protocol. The 7x4 sign has
    // unequal sides, so that swapping width and height cannot go unnoticed.
    for (const char *layout : layouts) {
        for (const char *origin : origins) {
            for (const int rotate : {0, 90, 180, 270}) {
                for (const char *flip : flips) {
                    const char *scheme = schemes[n % 4];
                    const char *order = orders[n % 6];
                    ++n;
                    const QString url =
                        QStringLiteral("%1://sign?width=7&height=4&layout=%2&origin=%3&rotate=%4"
                                       "&flip=%5&order=%6")
                            .arg(QLatin1String(scheme), QLatin1String(layout), QLatin1String(origin))
                            .arg(rotate)
                            .arg(QLatin1String(flip), QLatin1String(order));
                    // The row is named after the URL's query followed by the scheme, so a failure
                    // shows the whole setting at once.
                    QTest::newRow(qPrintable(url.mid(url.indexOf(QLatin1Char('?')) + 1) + QLatin1Char(' ') +
                                             QLatin1String(scheme)))
                        << url;
                }
            }
        }
    }
    // Every order on every protocol, and sizes on both sides of each protocol's datagram.
    for (const char *scheme : schemes) {
        for (const char *order : orders)
            QTest::newRow(
                qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(scheme), QLatin1String(order))))
                << QStringLiteral("%1://sign?width=5&height=3&order=%2")
                       .arg(QLatin1String(scheme), QLatin1String(order));
        // 32x8 has 256 pixels: one datagram for DDP and WLED, which hold 480 and 489, but two
        // universes of 170. The largest has 65,536 pixels, as many as a 16-bit index can address.
        const char *const sizes[] = {"width=1&height=1", "width=32&height=8", "width=64&height=32&rotate=90",
                                     "width=128&height=32&layout=serpentine-columns&origin=bottom-left",
                                     "width=256&height=256&layout=serpentine-rows&flip=x"};
        for (const char *size : sizes)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(scheme), QLatin1String(size))))
                << QStringLiteral("%1://sign?%2").arg(QLatin1String(scheme), QLatin1String(size));
    }
}

void TestLedEncoder::comesBackPixelForPixel()
{
    QFETCH(QString, url);
    const Led::Target t = target(url);
    Led::Encoder encoder(t);
    const Led::Picture sent = numbered(t.width, t.height);
    const QList<QByteArray> datagrams = encoder.encode(sent);
    // Compared before decoding, because datagramsPerFrame() works out the number from the target
    // alone and must agree with what encode() really sends.
    QCOMPARE(datagrams.size(), Led::datagramsPerFrame(t));
    QString error;
    // Decoding uses the same target, so the wiring, turn, flip and colour order are undone and the
    // picture should come out as it went in. The decoder's error is checked first, as the picture
    // means little after a failure.
    const Led::Picture got = LedDecoder::decodePicture(t, datagrams, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString difference = firstDifference(got, sent);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestLedEncoder::splitsFramesAtEachProtocolsBoundaries_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QList<int>>("starts");    // where each datagram's pixels begin, in bytes
    QTest::addColumn<QList<int>>("lengths");   // the data bytes of each datagram
    QTest::addColumn<QList<int>>("universes"); // E1.31 and Art-Net
    const QList<int> none;
    // A DDP datagram carries up to 1,440 data bytes, which is 480 pixels of 3 bytes. The next row
    // has one pixel more, and that pixel travels alone as 3 bytes at offset 1440.
    QTest::newRow("ddp 480 pixels in one")
        << "ddp://s?width=480&height=1" << QList<int>{0} << QList<int>{1440} << none;
    QTest::newRow("ddp 481 pixels in two")
        << "ddp://s?width=481&height=1" << QList<int>{0, 1440} << QList<int>{1440, 3} << none;
    // 2,048 pixels make 6,144 bytes: four full datagrams take 5,760 and the last carries the
    // remaining 384.
    QTest::newRow("ddp 64x32") << "ddp://s?width=64&height=32" << QList<int>{0, 1440, 2880, 4320, 5760}
                               << QList<int>{1440, 1440, 1440, 1440, 384} << none;
    // Universes go out whole, 512 channels, 170 pixels in the first 510.
    QTest::newRow("sacn 170 pixels in one")
        << "sacn://s?width=170&height=1&universe=9" << QList<int>{0} << QList<int>{512} << QList<int>{9};
    // 512 is no multiple of 3, and a pixel is not divided between universes. The last two channels
    // go unused, so the second universe starts at picture byte 510, not 512, though both are sent
    // with 512 channels.
    QTest::newRow("sacn 171 pixels in two") << "sacn://s?width=171&height=1&universe=9" << QList<int>{0, 510}
                                            << QList<int>{512, 512} << QList<int>{9, 10};
    QTest::newRow("sacn 32x8") << "sacn://s?width=32&height=8" << QList<int>{0, 510} << QList<int>{512, 512}
                               << QList<int>{1, 2};
    // 63999 is the highest universe E1.31 allows for data. Two universes starting at 63998 just
    // fit.
    QTest::newRow("sacn to the last universe")
        << "sacn://s?width=340&height=1&universe=63998" << QList<int>{0, 510} << QList<int>{512, 512}
        << QList<int>{63998, 63999};
    QTest::newRow("artnet one pixel")
        << "artnet://s?width=1&height=1&universe=0" << QList<int>{0} << QList<int>{512} << QList<int>{0};
    // Art-Net splits the universe number into a low byte and a net. Going from 255 to 256 carries
    // into the net, so writing only the low byte would wrap to 0. The row after this uses 32767,
    // the largest value of its 15 bits.
    QTest::newRow("artnet across a net") << "artnet://s?width=340&height=1&universe=255" << QList<int>{0, 510}
                                         << QList<int>{512, 512} << QList<int>{255, 256};
    QTest::newRow("artnet to the last universe") << "artnet://s?width=170&height=1&universe=32767"
                                                 << QList<int>{0} << QList<int>{512} << QList<int>{32767};
    // For WLED the limit is 489 pixels or 1,467 bytes, not a round figure as for DDP, and the row
    // below again adds a single pixel.
    QTest::newRow("wled 489 pixels in one")
        << "wled://s?width=489&height=1" << QList<int>{0} << QList<int>{1467} << none;
    QTest::newRow("wled 490 pixels in two")
        << "wled://s?width=490&height=1" << QList<int>{0, 1467} << QList<int>{1467, 3} << none;
    QList<int> starts, lengths;
    // 134 full datagrams hold 196,578 of the 196,608 bytes, so the last has 30, or 10 pixels. It
    // begins at pixel 134 * 489 = 65,526, which still fits into 16 bits.
    for (int i = 0; i < 135; ++i) {
        starts << i * 1467;
        lengths << std::min(1467, 65536 * 3 - i * 1467);
    }
    QTest::newRow("wled 256x256 to the 16-bit index")
        << "wled://s?width=256&height=256" << starts << lengths << none;
}

void TestLedEncoder::splitsFramesAtEachProtocolsBoundaries()
{
    QFETCH(QString, url);
    QFETCH(QList<int>, starts);
    QFETCH(QList<int>, lengths);
    QFETCH(QList<int>, universes);
    const Led::Target t = target(url);
    Led::Encoder encoder(t);
    const QList<QByteArray> datagrams = encoder.encode(numbered(t.width, t.height));
    // The decoder gets the pixel count and first universe as well as the datagrams, so it can tell
    // a frame that is incomplete or starts in the wrong place.
    const LedDecoder::Frame frame =
        LedDecoder::decodeFrame(t.protocol, datagrams, t.width * t.height, t.universe);
    QVERIFY2(frame.error.isEmpty(), qPrintable(frame.error));
    QCOMPARE(frame.starts, starts);
    QCOMPARE(frame.lengths, lengths);
    QCOMPARE(frame.universes, universes);
    QCOMPARE(Led::datagramsPerFrame(t), lengths.size());
    // These marks exist in one protocol each: DDP's push flag tells the display to show the frame,
    // and WLED's timeout sets how long it waits before leaving realtime mode.
    if (t.protocol == Protocol::Ddp)
        QVERIFY(frame.pushed);
    if (t.protocol == Protocol::Wled)
        QCOMPARE(frame.timeout, 2);
}

void TestLedEncoder::countsSequenceNumbersFrameByFrame_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last"); // after which it starts again at first
    QTest::newRow("ddp 1..15") << "ddp://s?width=64&height=32" << 1 << 15;
    // E1.31 begins at 1 like the others, but 0 is an ordinary number there, so after 255 comes 0
    // and not 1. In Art-Net 0 turns sequence checking off, so its counter has to skip it.
    QTest::newRow("sacn 0..255") << "sacn://s?width=64&height=32" << 1 << 255;
    QTest::newRow("artnet 1..255, never 0") << "artnet://s?width=64&height=32" << 1 << 255;
}

void TestLedEncoder::countsSequenceNumbersFrameByFrame()
{
    QFETCH(QString, url);
    QFETCH(int, first);
    QFETCH(int, last);
    const Led::Target t = target(url);
    // One encoder serves the whole loop, since the counter lives in it. A new one for each frame
    // would send the first number every time.
    Led::Encoder encoder(t);
    const Led::Picture picture = numbered(t.width, t.height);
    const bool sacn = t.protocol == Protocol::Sacn;
    int expected = first;
    // Twice round the counter: every frame's datagrams share one number, the next frame the next.
    for (int n = 0; n < 2 * 256 + 3; ++n) {
        const LedDecoder::Frame frame =
            LedDecoder::decodeFrame(t.protocol, encoder.encode(picture), t.width * t.height, t.universe);
        QVERIFY2(frame.error.isEmpty(), qPrintable(frame.error));
        // The expected list repeats one number for each datagram. A counter that advanced by
        // datagram would give 1, 2, 3 within the first frame and fail at once.
        QCOMPARE(frame.sequences, QList<int>(Led::datagramsPerFrame(t), expected));
        // After the last number the sequence returns to first, except for sacn, which passes
        // through 0 and then reaches 1 by counting on.
        if (expected == last)
            expected = sacn ? 0 : first;
        else
            ++expected;
    }
}

void TestLedEncoder::sendsTheE131SourcesIdentity()
{
    // The name is percent-encoded in the URL and goes out as UTF-8, so the check covers both
    // conversions. No universe is given, which means 1, the number passed to the decoder below.
    const QString url = QStringLiteral("sacn://s?width=200&height=1&priority=7&source=Caf%C3%A9%20sign");
    const Led::Target t = target(url);
    Led::Encoder encoder(t);
    const Led::Picture picture = numbered(200, 1);
    const LedDecoder::Frame first = LedDecoder::decodeFrame(t.protocol, encoder.encode(picture), 200, 1);
    const LedDecoder::Frame second = LedDecoder::decodeFrame(t.protocol, encoder.encode(picture), 200, 1);
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    QCOMPARE(first.priority, 7);
    QCOMPARE(first.sourceName, QStringLiteral("Caf\u00e9 sign"));
    QVERIFY(!first.cid.isNull());
    // A receiver tells sources apart by their CID. If it changed between frames, each frame would
    // look like a new sender.
    QCOMPARE(second.cid, first.cid);
    // The same URL keeps its identity in another encoder; another URL is another source.
    QCOMPARE(Led::Encoder(t).cid(), first.cid);
    // An identity derived from the target lets a restarted sender be recognised as the same
    // source, while two signs fed from one machine remain distinct.
    QVERIFY(Led::Encoder(target(url + QStringLiteral("&universe=5"))).cid() != first.cid);
    // A source name of 63 bytes fills the field up to its closing zero.
    const QString longest(63, QLatin1Char('n'));
    // The E1.31 name field is 64 bytes long, and the last must be zero. This is the longest name
    // that fits.
    const Led::Target named = target(QStringLiteral("sacn://s?width=1&height=1&source=") + longest);
    const LedDecoder::Frame full =
        LedDecoder::decodeFrame(named.protocol, Led::Encoder(named).encode(numbered(1, 1)), 1);
    QVERIFY2(full.error.isEmpty(), qPrintable(full.error));
    QCOMPARE(full.sourceName, longest);
    // Byte 108 is the priority, directly after the source name, which occupies bytes 44 to 107.
    // Without a setting it is 100, the standard's default.
    QCOMPARE(
        Led::Encoder(target(QStringLiteral("sacn://s?width=1&height=1"))).encode(numbered(1, 1))[0].at(108),
        char(100));
}

// An E1.31 sender announces the end of its stream by a flag, and farewell() builds those
// datagrams. The other protocols have no such message and must give an empty list.
void TestLedEncoder::saysFarewellOnlyInE131()
{
    const Led::Target t = target(QStringLiteral("sacn://s?width=200&height=1&universe=4"));
    Led::Encoder encoder(t);
    const Led::Picture picture = numbered(200, 1);
    const LedDecoder::Frame last = LedDecoder::decodeFrame(t.protocol, encoder.encode(picture), 200, 4);
    QVERIFY(!last.terminated);
    const QList<QByteArray> farewell = encoder.farewell();
    // 200 pixels need two universes, and the farewell is sent three times, which makes six
    // datagrams. They are ordered copy by copy, 4, 5, 4, 5, 4, 5, so mid(copy * 2, 2) takes out
    // one complete frame.
    QCOMPARE(farewell.size(), 3 * 2);
    for (int copy = 0; copy < 3; ++copy) {
        const LedDecoder::Frame frame =
            LedDecoder::decodeFrame(t.protocol, farewell.mid(copy * 2, 2), 200, t.universe);
        QVERIFY2(frame.error.isEmpty(), qPrintable(frame.error));
        QVERIFY(frame.terminated);
        QCOMPARE(frame.universes, (QList<int>{4, 5}));
        // The numbering goes on from the last picture: that was 1, so the copies carry 2, 3 and 4.
        // Starting afresh could make a receiver discard them as out of order.
        QCOMPARE(frame.sequences, QList<int>(2, last.sequences.first() + 1 + copy));
        // The copies repeat the last picture's data, so the sign does not flash another picture
        // while the stream ends.
        QCOMPARE(frame.wire, last.wire);
    }
    for (const char *other : {"ddp", "artnet", "wled"}) {
        Led::Encoder quiet(target(QLatin1String(other) + QStringLiteral("://s?width=2&height=2")));
        // A frame is sent first, so that the list is not empty merely because there was no stream
        // to end.
        quiet.encode(numbered(2, 2));
        QVERIFY(quiet.farewell().isEmpty());
    }
}

void TestLedEncoder::levelsFollowBrightnessAndGamma()
{
    // Each entry is brightness * (v/255)^gamma, rounded to the nearest whole number. At full
    // brightness and gamma 1 this leaves every value unchanged, and at brightness 0 everything is
    // 0, whatever the gamma.
    const auto identity = Led::levelTable(255, 1.0);
    for (int v = 0; v < 256; ++v)
        QCOMPARE(int(identity[v]), v);
    for (const int v : Led::levelTable(0, 2.2))
        QCOMPARE(int(v), 0);
    const auto half = Led::levelTable(128, 1.0);
    QCOMPARE(int(half[255]), 128);
    // 128 * 128/255 is 64.25. The value 1 becomes 0.502 and rounds up, so the faintest level stays
    // lit at half brightness, where truncation would turn it off.
    QCOMPARE(int(half[128]), 64);
    QCOMPARE(int(half[1]), 1); // 0.502, rounded
    const auto gamma = Led::levelTable(255, 2.2);
    QCOMPARE(int(gamma[0]), 0);
    QCOMPARE(int(gamma[255]), 255);
    QCOMPARE(int(gamma[128]), 56); // 255 * (128/255)^2.2 = 55.98
    QCOMPARE(int(gamma[64]), 12);  // 12.11
    const auto both = Led::levelTable(100, 3.0);
    QCOMPARE(int(both[255]), 100);
    QCOMPARE(int(both[200]), 48); // 100 * (200/255)^3 = 48.25
    // A brighter input may never give a darker output, or gradients would show steps backwards.
    // Equal neighbours are allowed, since low levels share the few values left to them.
    for (const auto &table : {gamma, both, half}) {
        for (int v = 1; v < 256; ++v)
            QVERIFY(table[v] >= table[v - 1]);
    }
}

void TestLedEncoder::appliesLevelsOnTheWire()
{
    const Led::Target t =
        target(QStringLiteral("wled://s?width=2&height=1&order=BRG&brightness=100&gamma=3.0"));
    Led::Picture picture(2, 1);
    // Five of the six values are non-zero and all differ, so a channel in the wrong place meets a
    // different table entry.
    const std::uint8_t values[] = {255, 200, 0, 17, 128, 64};
    std::copy(std::begin(values), std::end(values), picture.rgb.begin());
    const QByteArray d = Led::Encoder(t).encode(picture).value(0);
    const auto table = Led::levelTable(100, 3.0);
    // The length is given explicitly because the header ends in zero bytes, which would cut a C
    // string short. The second byte is the timeout of 2 that the splitting test reads through the
    // decoder.
    const QByteArray want{"\x04\x02\x00\x00", 4};
    QCOMPARE(d.left(4), want);
    // B, R, G of each pixel, through the table.
    const int wire[] = {0, 255, 200, 64, 17, 128};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(std::uint8_t(d.at(4 + i)), table[std::size_t(wire[i])]);
}

// A picture that does not match the sign is neither scaled nor refused: it is laid at the top
// left, cut where it is too large and filled up where it is too small.
void TestLedEncoder::fitsAPictureOfAnotherSize()
{
    const Led::Target t = target(QStringLiteral("ddp://s?width=4&height=3"));
    Led::Encoder encoder(t);
    const Led::Picture big = numbered(6, 5);
    Led::Picture want(4, 3);
    // 12 bytes are the first four pixels of a row. Copying row by row matters, because the big
    // picture's rows are 6 pixels long and those of the sign only 4.
    for (int y = 0; y < 3; ++y)
        std::copy_n(big.pixel(0, y), 12, want.pixel(0, y));
    QString error;
    QCOMPARE(LedDecoder::decodePicture(t, encoder.encode(big), &error), want);
    const Led::Picture small = numbered(2, 1);
    Led::Picture padded(4, 3);
    // Two pixels land in the corner, and the rest must look like a newly made Picture. Pixels of
    // the big frame sent just before must not remain.
    std::copy_n(small.pixel(0, 0), 6, padded.pixel(0, 0));
    QCOMPARE(LedDecoder::decodePicture(t, encoder.encode(small), &error), padded);
    // An empty picture has no pixel to read, and still produces a full frame.
    QCOMPARE(LedDecoder::decodePicture(t, encoder.encode(Led::Picture()), &error), Led::Picture(4, 3));
    QVERIFY(error.isEmpty());
}

void TestLedEncoder::testPatternShowsEveryTurnAndMirror()
{
    const auto colour = [](const Led::Picture &p, int x, int y) {
        const std::uint8_t *c = p.pixel(x, y);
        return QString::asprintf("#%02x%02x%02x", c[0], c[1], c[2]);
    };
    const Led::Picture p = Led::testPattern(32, 8);
    // The corners are white, red, green and blue, clockwise from the top left except that green
    // and blue change places. The white corner is an L, three pixels along the top and two down
    // the side, so it also tells the two directions apart.
    QCOMPARE(colour(p, 0, 0), QStringLiteral("#ffffff"));
    QCOMPARE(colour(p, 2, 0), QStringLiteral("#ffffff")); // the origin's longer arm, along the top
    QCOMPARE(colour(p, 3, 0), QStringLiteral("#000000"));
    QCOMPARE(colour(p, 0, 1), QStringLiteral("#ffffff"));
    QCOMPARE(colour(p, 0, 2), QStringLiteral("#ff0000"));
    QCOMPARE(colour(p, 31, 0), QStringLiteral("#ff0000"));
    QCOMPARE(colour(p, 0, 7), QStringLiteral("#00ff00"));
    QCOMPARE(colour(p, 31, 7), QStringLiteral("#0000ff"));
    // Bars red, green, blue, white from the left, between the top and bottom rows.
    QCOMPARE(colour(p, 4, 4), QStringLiteral("#ff0000"));
    // Each bar is 8 of the 32 columns wide, and the samples at 4, 12, 20 and 28 fall in the middle
    // of them.
    QCOMPARE(colour(p, 12, 4), QStringLiteral("#00ff00"));
    QCOMPARE(colour(p, 20, 4), QStringLiteral("#0000ff"));
    QCOMPARE(colour(p, 28, 4), QStringLiteral("#ffffff"));
    QCOMPARE(colour(p, 16, 7), QStringLiteral("#000000"));

    // A sign wired one way and set up another shows another picture, for every wrong setting:
    // what the sign shows is the pattern decoded with the settings it really has.
    const char *const wrongs[] = {"rotate=180",
                                  "flip=x",
                                  "flip=y",
                                  "flip=xy",
                                  "origin=top-right",
                                  "origin=bottom-left",
                                  "layout=serpentine-rows",
                                  "order=GRB",
                                  "order=BGR"};
    // The small signs are the hard cases: 2x2 is nothing but its four corners, so the corner
    // colours alone must give every wrong setting away.
    for (const auto &[w, h] : {std::pair{8, 8}, std::pair{32, 8}, std::pair{3, 3}, std::pair{2, 2}}) {
        const Led::Picture pattern = Led::testPattern(w, h);
        QCOMPARE(pattern.width, w);
        QCOMPARE(pattern.height, h);
        const QString sign = QStringLiteral("ddp://s?width=%1&height=%2").arg(w).arg(h);
        // Encoded once with the right settings and then decoded with each wrong one, which plays
        // the part of a sign wired differently.
        const QList<QByteArray> datagrams = Led::Encoder(target(sign)).encode(pattern);
        for (const char *wrong : wrongs) {
            QString error;
            const Led::Picture seen = LedDecoder::decodePicture(
                target(sign + QLatin1Char('&') + QLatin1String(wrong)), datagrams, &error);
            QVERIFY2(seen != pattern, qPrintable(sign + QLatin1Char(' ') + QLatin1String(wrong)));
        }
        // A quarter turn leaves a square's outline as it was, so only the colours can reveal it.
        // With a flip added it becomes a mirroring along a diagonal. Together with the list above,
        // this covers all seven ways to turn or mirror a square.
        if (w == h) {
            for (const char *turn : {"rotate=90", "rotate=270", "rotate=90&flip=x", "rotate=90&flip=y"}) {
                QString error;
                const Led::Picture seen = LedDecoder::decodePicture(
                    target(sign + QLatin1Char('&') + QLatin1String(turn)), datagrams, &error);
                QVERIFY2(seen != pattern, qPrintable(sign + QLatin1Char(' ') + QLatin1String(turn)));
            }
        }
    }
    // On a single pixel all four corners coincide, and the white of the origin wins.
    QCOMPARE(Led::testPattern(1, 1).rgb, (std::vector<std::uint8_t>{255, 255, 255}));
}

// This main creates no application object at all, which is enough because these tests need neither
// an event loop nor a network.
QTEST_APPLESS_MAIN(TestLedEncoder)
#include "tst_ledencoder.moc"
