// SPDX-License-Identifier: MIT
#include "banner/glyphname.h"
#include "banner/rowtap.h"
#include "led/ledoutputs.h"
#include "led/signpainter.h"
#include "remote/leds.h"
#include "remote/remotecontrol.h"
#include "remote/server.h"
#include "run/runcontroller.h"
#include "support/fakerow.h"
#include "support/fixedclock.h"
#include "support/glyphfolder.h"
#include "support/leddecoder.h"
#include "support/remoteclient.h"
#include "support/testprocess.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using Led::Picture;
using namespace Qt::StringLiterals;
using State = Remote::LedOutput::State;

namespace {

// Generous bounds on what must happen: a healthy program does it at once, a busy machine later.
constexpr int ArrivesMs = 10'000;

// A sign on 127.0.0.1: the frames it was sent, each read from its datagrams by the tests' own
// decoder (a frame is as many datagrams as the protocol takes for the sign).
class Sign : public QObject
{
public:
    // settings: the URL's after its host and port, "?width=..." and all; scheme ddp unless told.
    explicit Sign(int width, int height, const QString &scheme = QStringLiteral("ddp"),
                  const QString &more = {})
    {
        // Port 0 lets the system pick a free port, so several signs, or several test runs at once,
        // do not clash. The URL below takes the number from localPort() and so needs the bind done
        // first.
        if (!m_socket.bind(QHostAddress::LocalHost, 0))
            qFatal("cannot bind a UDP socket on 127.0.0.1");
        // The query already holds width and height, so whatever is passed in more has to begin
        // with "&".
        m_url = QStringLiteral("%1://127.0.0.1:%2?width=%3&height=%4%5")
                    .arg(scheme)
                    .arg(m_socket.localPort())
                    .arg(width)
                    .arg(height)
                    .arg(more);
        // The URL goes through the program's own parser, which gives a Target or the text of what
        // is wrong. The sign then splits and decodes frames by the same size, protocol and
        // universe that the sender gets from that URL.
        const auto target = Led::parseTarget(m_url);
        if (!std::holds_alternative<Led::Target>(target))
            qFatal("%s: %s", qPrintable(m_url), qPrintable(std::get<QString>(target)));
        m_target = std::get<Led::Target>(target);
        // The socket signals from the event loop, so frames come in only while a test waits in a
        // QTRY_ macro or qWait(). Between such waits the datagrams queue in the system's buffer.
        connect(&m_socket, &QUdpSocket::readyRead, this, &Sign::read);
    }

    const QString &url() const { return m_url; }
    const QList<Picture> &frames() const { return m_frames; }
    // Before the first frame this is an empty Picture, which does not equal an expected one, so a
    // QTRY_ check simply keeps waiting.
    Picture last() const { return m_frames.isEmpty() ? Picture() : m_frames.constLast(); }
    // What the decoder found wrong, one text for each bad frame. Such a frame is not added to
    // frames(), so a test that should accept no bad frame has to check this list as well.
    QStringList faults;
    int terminated = 0; // E1.31 frames that mark the stream terminated

private:
    void read()
    {
        // Everything waiting is read before returning: QUdpSocket does not signal again for new
        // datagrams while earlier ones lie unread.
        while (m_socket.hasPendingDatagrams()) {
            QByteArray d(int(m_socket.pendingDatagramSize()), Qt::Uninitialized);
            m_socket.readDatagram(d.data(), d.size());
            m_pending.append(d);
            // Frames are told apart by count alone: datagrams gather until there are as many as
            // one frame of this target takes. A 100 x 6 sign over DDP, for instance, is decoded
            // only at every second datagram.
            if (m_pending.size() < Led::datagramsPerFrame(m_target))
                continue;
            // This check comes before decodePicture() so that a stream's end is counted apart. It
            // adds neither a picture nor a fault, and last() keeps the last real frame.
            if (m_target.protocol == Led::Protocol::Sacn &&
                LedDecoder::decodeFrame(m_target.protocol, m_pending, m_target.width * m_target.height,
                                        m_target.universe)
                    .terminated) {
                ++terminated;
                m_pending.clear();
                continue;
            }
            QString error;
            const Picture picture = LedDecoder::decodePicture(m_target, m_pending, &error);
            // Cleared whether or not the frame decoded, so that a bad frame does not leave
            // datagrams behind to be taken for the start of the next.
            m_pending.clear();
            if (error.isEmpty())
                m_frames.append(picture);
            else
                faults.append(error);
        }
    }

    QUdpSocket m_socket;
    QString m_url;
    Led::Target m_target;
    // The datagrams of the frame being gathered, fewer than a whole frame between calls of read().
    QList<QByteArray> m_pending;
    QList<Picture> m_frames;
};

// A port on 127.0.0.1 that nobody listens on.
quint16 closedPort()
{
    // The socket is bound only to learn a free port. It closes when the function returns, which
    // leaves the port with no listener.
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

// The size of the glyphs that SignedRun writes for the sign. expectedSign() counts columns in the
// same pitch, so five cells make a row 20 columns wide.
constexpr int LedPitch = 4;
constexpr int LedHeight = 6;

// The sign a row of glyphs, each a block of its file's colour, makes: its right edge the row's.
Picture expectedSign(const QStringList &cells, int shown, int width)
{
    Picture picture(width, LedHeight);
    // Negative when the sign is narrower than the row. With 5 cells and width 12 it is -8, so
    // column 0 falls in cell 8 / 4 = 2 and the first two cells are cut off. With width 28 it is 8,
    // and columns 0 to 7 show nothing.
    const int rowLeft = width - shown * LedPitch;
    for (int x = 0; x < width; ++x) {
        // Columns left of the row are sorted out before the division, because integer division
        // rounds towards zero: with rowLeft 8, column 5 would give -3 / 4 = 0 and wrongly show the
        // first cell.
        const int cell = x >= rowLeft ? (x - rowLeft) / LedPitch : -1;
        // value() gives an empty string past the end of the list, so a row with fewer cells than
        // are shown counts the missing ones as dark.
        if (cell < 0 || cell >= shown || cells.value(cell).isEmpty())
            continue;
        const QRgb colour = GlyphFolder::colourOf(cells.at(cell));
        for (int y = 0; y < LedHeight; ++y) {
            std::uint8_t *p = picture.pixel(x, y);
            p[0] = std::uint8_t(qRed(colour));
            p[1] = std::uint8_t(qGreen(colour));
            p[2] = std::uint8_t(qBlue(colour));
        }
    }
    return picture;
}

// The top row of the picture in hex, one RGB group a column, for failure messages. One row is
// enough to tell glyphs apart as each is a single colour, but a difference further down does not
// show here.
QString describe(const Picture &picture)
{
    QString text;
    for (int x = 0; x < picture.width; ++x) {
        const std::uint8_t *p = picture.pixel(x, 0);
        text += QStringLiteral("%1%2%3 ")
                    .arg(p[0], 2, 16, QChar(u'0'))
                    .arg(p[1], 2, 16, QChar(u'0'))
                    .arg(p[2], 2, 16, QChar(u'0'));
    }
    return text;
}

// A banner's run with no window over real glyph files, a set for the sign beside them, and its LED
// outputs; the test makes each frame.
struct SignedRun
{
    // The sign's glyphs have the same file names and colours as the row's and differ only in size.
    // A colour therefore names its glyph in either set, and as BMP keeps these colours exactly,
    // pictures can be compared for equality.
    SignedRun()
    {
        for (const QString &name : GlyphFileNames()) {
            QImage block(LedPitch, LedHeight, QImage::Format_RGB888);
            block.fill(GlyphFolder::colourOf(name));
            block.save(signGlyphs.filePath(name), "BMP");
        }
        run.setClock(clock.clock());
        run.setPictureFolder(glyphs.path());
    }

    // A failed QVERIFY returns from this function only: the test is marked as failed, but the
    // caller carries on after the call.
    void startHeld(const QString &text, int cells)
    {
        run.setCellCount(cells);
        run.setTypedText(text);
        QVERIFY(run.start());
        // With the timer stopped, the row moves only when the test calls tick(). It stands still
        // while the test waits for the sign, so the expected picture cannot go out of date
        // meanwhile.
        run.timer()->stop();
    }

    GlyphFolder glyphs;
    QTemporaryDir signGlyphs;
    FakeRow row;
    // The run draws through the tap and the LED outputs watch the same tap, while row still
    // records what was drawn. The members refer to those declared above them, so this order must
    // stay: leds is destroyed first and row outlives its users.
    RowTap tap{row};
    FixedClock clock;
    RunController run{tap};
    // The cell count is asked for through a function, not stored, so that a count set by
    // startHeld() after a sign was added still holds for that sign.
    Led::Outputs leds{tap, [this] { return run.shownCellCount(); }};
};

} // namespace

// Most tests tick a run by hand inside this process and compare what a Sign receives with what the
// fake row drew. Others go through the ctl program, and the last one starts the banner itself.
// Each builds its own fixture and sockets, so the tests do not depend on their order.
class TestLedOutputs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aPassMapsOntoTheSignByItsRightEdge_data();
    void aPassMapsOntoTheSignByItsRightEdge();
    void theSignFollowsThePasses_data();
    void theSignFollowsThePasses();
    void pauseAndStopHoldTheSign();
    void aHeldSignIsSentItsFrameOnceASecond();
    void theFpsCapHoldsAndTheLatestFrameFollows();
    void anUnreachableSignIsToldOnceAndTheRowIsUnchanged();
    void aHostThatDoesNotResolveIsToldOnce();
    void remoteCommandsAddListAndRemoveSigns();
    void ctlAddsListsAndRemovesSigns();
    void ctlSendsTheTestPattern();
    void theBannerDrivesTheSignsOfItsCommandLine();
};

void TestLedOutputs::aPassMapsOntoTheSignByItsRightEdge_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("shown");
    QTest::addColumn<double>("shift");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("signSet");
    QTest::addColumn<QString>("columns"); // the file each column of the sign shows, '.' for none

    const QStringList abcd{"A.bmp", "B.bmp", "C.bmp", "D.bmp"};
    QTest::newRow("as wide as the row") << abcd << 4 << 0.0 << 16 << LedHeight << true << "AAAABBBBCCCCDDDD";
    // The row is 16 columns and the sign 10, so the first 6 are lost: all of A and half of B.
    QTest::newRow("narrower: the row's right end")
        << abcd << 4 << 0.0 << 10 << LedHeight << true << "BBCCCCDDDD";
    QTest::newRow("wider: the row at the right")
        << abcd << 4 << 0.0 << 20 << LedHeight << true << "....AAAABBBBCCCCDDDD";
    // Half a cell is 2 columns, so the row starts at its third column: two of A remain, B and C
    // are whole, and the first two of D fill the right edge.
    QTest::newRow("smooth, half a cell on, the next coming in")
        << abcd << 3 << 0.5 << 12 << LedHeight << true << "AABBBBCCCCDD";
    // The row covers columns 2 to 13. The two columns of A that have slid out of it would land on
    // columns 0 and 1, which must stay dark instead.
    QTest::newRow("wider and smooth: nothing left of the row")
        << abcd << 3 << 0.5 << 14 << LedHeight << true << "..AABBBBCCCCDD";
    QTest::newRow("a cell never drawn")
        << QStringList{"A.bmp", "", "C.bmp"} << 3 << 0.0 << 12 << LedHeight << true << "AAAA....CCCC";
    // The banner's 20 x 26 glyphs, made 13 high: 10 wide.
    QTest::newRow("no set for the sign: the banner's own, made as high")
        << abcd << 4 << 0.0 << 25 << 13 << false << "BBBBBCCCCCCCCCCDDDDDDDDDD";
}

void TestLedOutputs::aPassMapsOntoTheSignByItsRightEdge()
{
    QFETCH(QStringList, cells);
    QFETCH(int, shown);
    QFETCH(double, shift);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, signSet);
    QFETCH(QString, columns);
    SignedRun fixture;
    Led::RowFrame frame{.paths = {}, .shown = shown, .shift = shift, .serial = 1};
    // The frame names the row's own files even when the sign has a set. The painter has to find
    // the matching file in that set by its name. A cell never drawn has an empty path.
    for (const QString &cell : cells)
        frame.paths.push_back(cell.isEmpty() ? QString() : fixture.glyphs.filePath(cell));
    // An empty folder means no set of its own: the painter then takes the row's files and scales
    // them to the sign's height, 20 x 26 becoming 10 x 13.
    Led::SignPainter painter(width, height, signSet ? fixture.signGlyphs.path() : QString());
    const Picture picture = painter.paint(frame);
    QCOMPARE(picture.width, width);
    QString seen;
    for (int x = 0; x < width; ++x) {
        const std::uint8_t *top = picture.pixel(x, 0);
        const std::uint8_t *bottom = picture.pixel(x, height - 1);
        // Each glyph is one block of colour, so top and bottom must agree. This catches a glyph
        // that does not fill the sign's height.
        QVERIFY(std::equal(top, top + 3, bottom));
        // The colour is turned back into the first letter of its file. A colour that matches no
        // cell exactly, a blend of two neighbours included, reads as '.', so scaling must not mix
        // colours.
        const QRgb colour = qRgb(top[0], top[1], top[2]);
        QString name;
        for (const QString &cell : cells) {
            if (!cell.isEmpty() && GlyphFolder::colourOf(cell) == colour)
                name = cell;
        }
        seen += name.isEmpty() ? QChar(u'.') : name.at(0);
    }
    QCOMPARE(seen, columns);
}

void TestLedOutputs::theSignFollowsThePasses_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("settings");
    // Five cells of 4 columns make a row of 20, so the first three widths cut 8 columns, fit
    // exactly and leave 8 dark.
    QTest::newRow("narrower than the row") << 5 << 12 << "ddp"
                                           << "";
    QTest::newRow("as wide") << 5 << 20 << "ddp"
                             << "";
    QTest::newRow("wider") << 5 << 28 << "ddp"
                           << "";
    // 600 pixels: two datagrams, the second shorter, as the system may be handed them in one write.
    QTest::newRow("DDP over two datagrams") << 5 << 100 << "ddp"
                                            << "";
    QTest::newRow("E1.31, serpentine columns from the bottom right")
        << 5 << 12 << "sacn"
        << "&universe=7&layout=serpentine-columns&origin=bottom-right";
    // 40 x 6 pixels of three bytes are 720 channels, more than the 512 of one universe, so the
    // frame has to continue in the next one.
    QTest::newRow("Art-Net over two universes, turned and GRB") << 5 << 40 << "artnet"
                                                                << "&universe=3&rotate=90&order=GRB";
    QTest::newRow("WLED, flipped") << 5 << 20 << "wled"
                                   << "&flip=xy";
}

void TestLedOutputs::theSignFollowsThePasses()
{
    QFETCH(int, cells);
    QFETCH(int, width);
    QFETCH(QString, scheme);
    QFETCH(QString, settings);
    SignedRun fixture;
    Sign sign(width, LedHeight, scheme, settings);
    // add() returns an empty string when it takes the sign and the problem otherwise, so comparing
    // with QString() prints the reason on failure.
    QCOMPARE(fixture.leds.add(sign.url(), fixture.signGlyphs.path()), QString());
    fixture.startHeld(QStringLiteral("AB"), cells);
    QStringList texts;
    // Through a whole pass and into the next, which shows a text handed over meanwhile.
    for (int frame = 0; frame < 14; ++frame) {
        if (frame == 3)
            fixture.run.handOver(QStringLiteral("XYZ"), false);
        fixture.run.tick();
        // The expectation comes from what the fake row was really drawn, not from the text.
        // Layout, origin, rotation, flip and colour order change only the bytes sent, which the
        // decoder undoes, so one expected picture serves every data row.
        const QStringList shown = fixture.row.cells();
        texts.append(fixture.row.shownText(cells));
        const Picture expected = expectedSign(shown, cells, width);
        // Each frame must arrive before the next tick, so none can be skipped unnoticed. A frame
        // that looks like the one before it passes at once.
        QTRY_VERIFY2_WITH_TIMEOUT(
            sign.last() == expected,
            qPrintable(QStringLiteral("frame %1 (%2): %3 instead of %4")
                           .arg(frame)
                           .arg(texts.constLast(), describe(sign.last()), describe(expected))),
            ArrivesMs);
    }
    // The pass went through, and the next began with the text handed over.
    QVERIFY2(texts.join(u'|').contains(u"X"), qPrintable(texts.join(u'|')));
    // last() skips frames that did not decode, so without this check a bad frame followed by a
    // good one would go unseen.
    QCOMPARE(sign.faults, QStringList());
}

void TestLedOutputs::pauseAndStopHoldTheSign()
{
    SignedRun fixture;
    Sign sign(20, LedHeight);
    QCOMPARE(fixture.leds.add(sign.url(), fixture.signGlyphs.path()), QString());
    fixture.startHeld(QStringLiteral("HELLO"), 5);
    for (int i = 0; i < 3; ++i)
        fixture.run.tick();
    const Picture held = expectedSign(fixture.row.cells(), 5, 20);
    QTRY_VERIFY_WITH_TIMEOUT(sign.last() == held, ArrivesMs);

    QVERIFY(fixture.run.pause());
    fixture.run.tick();
    // Paused, the sign is kept alive on the frame it holds.
    const quint64 kept = fixture.leds.counts(sign.url()).keptAlive;
    QTRY_VERIFY_WITH_TIMEOUT(fixture.leds.counts(sign.url()).keptAlive > kept, ArrivesMs);
    // The sent count includes keep-alives. Once the sign has as many frames as were sent, nothing
    // is still on its way and last() is truly the latest.
    QTRY_COMPARE_WITH_TIMEOUT(sign.frames().size(), int(fixture.leds.counts(sign.url()).sent), ArrivesMs);
    QVERIFY(sign.last() == held);

    QVERIFY(fixture.run.resume());
    fixture.run.tick();
    const Picture next = expectedSign(fixture.row.cells(), 5, 20);
    // If the two pictures were equal, the wait below would pass without the resumed run sending
    // anything.
    QVERIFY(!(next == held));
    QTRY_VERIFY_WITH_TIMEOUT(sign.last() == next, ArrivesMs);

    fixture.run.stop();
    // Stopping is checked like pausing: one more keep-alive, everything received, and still the
    // last picture drawn.
    const quint64 keptStopped = fixture.leds.counts(sign.url()).keptAlive;
    QTRY_VERIFY_WITH_TIMEOUT(fixture.leds.counts(sign.url()).keptAlive > keptStopped, ArrivesMs);
    QTRY_COMPARE_WITH_TIMEOUT(sign.frames().size(), int(fixture.leds.counts(sign.url()).sent), ArrivesMs);
    QVERIFY(sign.last() == next);
}

void TestLedOutputs::aHeldSignIsSentItsFrameOnceASecond()
{
    SignedRun fixture;
    Sign sign(8, LedHeight);
    QElapsedTimer elapsed;
    // Started before the sign is added, so the measured time is never shorter than the time the
    // sender had, and the bound below cannot fail on a healthy program.
    elapsed.start();
    QCOMPARE(fixture.leds.add(sign.url(), fixture.signGlyphs.path()), QString());
    // Nothing moves: after the first frame, only keep-alives, and every one the same picture.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.leds.counts(sign.url()).keptAlive >= 2, ArrivesMs);
    const Led::Sender::Counts counts = fixture.leds.counts(sign.url());
    // No run was started, so the one frame that is not a keep-alive is the one the sign gets for
    // being added: with two keep-alives, 3 - 2 = 1.
    QCOMPARE(counts.sent - counts.keptAlive, quint64(1));
    // A second between them at least, however late the machine is: never more than that allows.
    QVERIFY2(
        qint64(counts.keptAlive) <= elapsed.elapsed() / Led::Sender::KeepAliveMs,
        qPrintable(QStringLiteral("%1 keep-alives in %2 ms").arg(counts.keptAlive).arg(elapsed.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(sign.frames().size(), int(fixture.leds.counts(sign.url()).sent), ArrivesMs);
    for (const Picture &frame : sign.frames())
        QVERIFY(frame == sign.frames().constFirst());
}

void TestLedOutputs::theFpsCapHoldsAndTheLatestFrameFollows()
{
    SignedRun fixture;
    // Five frames a second put 200 ms between frames. The 40 ticks below take little more than 200
    // ms on a quick machine, so most of them must be dropped.
    Sign sign(20, LedHeight, QStringLiteral("ddp"), QStringLiteral("&fps=5"));
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(fixture.leds.add(sign.url(), fixture.signGlyphs.path()), QString());
    fixture.startHeld(QStringLiteral("ABCDEFGHIJKL"), 5);
    // Every frame changes the sign, as fast as the test can make them.
    for (int frame = 0; frame < 40; ++frame) {
        fixture.run.tick();
        // qWait() runs the event loop, which gives the sender a chance to send after every tick.
        // Without it the cap would hardly be put to the test.
        QTest::qWait(5);
    }
    // The last frame goes out once the cap lets it, however many came before.
    const Picture last = expectedSign(fixture.row.cells(), 5, 20);
    QTRY_VERIFY_WITH_TIMEOUT(sign.last() == last, ArrivesMs);
    // At most one frame each 200 ms from the first, whatever the machine did meanwhile.
    const Led::Sender::Counts counts = fixture.leds.counts(sign.url());
    // The 1 is for the first frame, which goes out without waiting: after 1000 ms at most 1000 /
    // 200 + 1 = 6 may have been sent.
    QVERIFY2(qint64(counts.sent) <= elapsed.elapsed() / 200 + 1,
             qPrintable(QStringLiteral("%1 frames in %2 ms").arg(counts.sent).arg(elapsed.elapsed())));
}

void TestLedOutputs::anUnreachableSignIsToldOnceAndTheRowIsUnchanged()
{
    SignedRun fixture;
    // The same run without any sign, ticked in step with the other as the measure for what the row
    // should be drawn.
    SignedRun alone;
    Sign sign(12, LedHeight);
    const QString nowhere = QStringLiteral("ddp://127.0.0.1:%1?width=12&height=6").arg(closedPort());
    QSignalSpy told(&fixture.leds, &Led::Outputs::told);
    // Added first, so it is outputs().at(0) below, and the good sign is at(1). The good sign must
    // keep up even with a failing one ahead of it.
    QCOMPARE(fixture.leds.add(nowhere, fixture.signGlyphs.path()), QString());
    QCOMPARE(fixture.leds.add(sign.url(), fixture.signGlyphs.path()), QString());
    fixture.startHeld(QStringLiteral("ABCDEFGH"), 5);
    alone.startHeld(QStringLiteral("ABCDEFGH"), 5);
    for (int frame = 0; frame < 10; ++frame) {
        fixture.run.tick();
        alone.run.tick();
        // The good sign keeps up with the row, frame by frame.
        const Picture expected = expectedSign(fixture.row.cells(), 5, 12);
        QTRY_VERIFY_WITH_TIMEOUT(sign.last() == expected, ArrivesMs);
    }
    // At least three failed sends are waited for before the messages are counted, so a single
    // message shows that repeated failures stay quiet.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.leds.counts(nowhere).failed >= 3, ArrivesMs);
    QCOMPARE(fixture.leds.outputs().at(0).state, State::Failing);
    QVERIFY(!fixture.leds.outputs().at(0).problem.isEmpty());
    QCOMPARE(fixture.leds.outputs().at(1).state, State::Sending);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.at(0).at(0).toString().startsWith(QStringLiteral("LED %1: ").arg(nowhere)),
             qPrintable(told.at(0).at(0).toString()));
    // The banner drew the same frames as one that sends to no sign.
    QCOMPARE(fixture.row.calls, alone.row.calls);
    QCOMPARE(fixture.row.frames, alone.row.frames);
}

void TestLedOutputs::aHostThatDoesNotResolveIsToldOnce()
{
    SignedRun fixture;
    QSignalSpy told(&fixture.leds, &Led::Outputs::told);
    // The .invalid domain is reserved and never resolves, whatever network the test runs in.
    const QString url = QStringLiteral("wled://no-such-sign.invalid?width=8&height=8");
    // add() accepts the URL, because the host is looked up afterwards. The failure shows in the
    // output's state, and the long limit leaves time for a slow resolver.
    QCOMPARE(fixture.leds.add(url, QString()), QString());
    QTRY_COMPARE_WITH_TIMEOUT(fixture.leds.outputs().at(0).state, State::Failing, 30'000);
    QVERIFY2(fixture.leds.outputs().at(0).problem.contains(u"no-such-sign.invalid"),
             qPrintable(fixture.leds.outputs().at(0).problem));
    fixture.startHeld(QStringLiteral("AB"), 5);
    // Frames drawn after the failure must not bring a second message.
    for (int frame = 0; frame < 5; ++frame)
        fixture.run.tick();
    QCOMPARE(told.size(), 1);
}

void TestLedOutputs::remoteCommandsAddListAndRemoveSigns()
{
    SignedRun fixture;
    Remote::Control control(fixture.run, nullptr, QStringLiteral("leds"));
    // Hands a request straight to the control, with no socket or client between, and returns its
    // reply. failureOf() of that reply is empty when the command succeeded.
    const auto led = [&control](int action, const QString &url, const QString &glyphs = {}) {
        Remote::Request request{.command = Remote::Command::Led};
        request.ledAction = action;
        request.url = url;
        request.path = glyphs;
        return control.run(request);
    };
    // Without its outputs, the banner says so.
    QCOMPARE(Remote::failureOf(led(Remote::LedList, {}))->kind, Remote::Failure::Kind::Other);
    control.setLeds(&fixture.leds);

    Sign sign(8, LedHeight);
    const auto status = Remote::parseStatus(led(Remote::LedAdd, sign.url(), fixture.signGlyphs.path()));
    QVERIFY(std::holds_alternative<Remote::Status>(status));
    QCOMPARE(std::get<Remote::Status>(status).leds.size(), 1);
    QCOMPARE(std::get<Remote::Status>(status).leds.at(0).url, sign.url());
    // The listing further down compares the state exactly, so the sign has to have reached Sending
    // before it.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.leds.outputs().at(0).state, State::Sending, ArrivesMs);

    // A sign is known by its URL, so adding the same one again is refused as a bad request, even
    // though the glyph folder differs.
    const std::optional<Remote::Failure> twice = Remote::failureOf(led(Remote::LedAdd, sign.url()));
    QVERIFY(twice && twice->kind == Remote::Failure::Kind::Request);
    const std::optional<Remote::Failure> bad =
        Remote::failureOf(led(Remote::LedAdd, u"ddp://127.0.0.1?width=0&height=8"_s));
    QVERIFY(bad && bad->kind == Remote::Failure::Kind::Request && bad->message.contains(u"width"));
    // A good URL with a folder that is not there is Missing rather than Request. None of the
    // refused adds may leave an entry behind, which the listing below confirms.
    const std::optional<Remote::Failure> noFolder =
        Remote::failureOf(led(Remote::LedAdd, u"ddp://127.0.0.1?width=8&height=8"_s, u"/no/such/folder"_s));
    QVERIFY(noFolder && noFolder->kind == Remote::Failure::Kind::Missing);
    const std::optional<Remote::Failure> noUrl = Remote::failureOf(led(Remote::LedRemove, {}));
    QVERIFY(noUrl && noUrl->kind == Remote::Failure::Kind::Request);

    // An E1.31 sign is told when its source goes, so that it lets go at once.
    Sign sacn(8, LedHeight, QStringLiteral("sacn"));
    QVERIFY(!Remote::failureOf(led(Remote::LedAdd, sacn.url())));
    // The stream must have begun before the sign is removed, so that there is something to end.
    QTRY_VERIFY_WITH_TIMEOUT(!sacn.frames().isEmpty(), ArrivesMs);
    QVERIFY(!Remote::failureOf(led(Remote::LedRemove, sacn.url())));
    // E1.31 has a source send three packets marked as terminated. This sign needs 8 x 6 x 3 = 144
    // channels, so a frame is one datagram and the three packets count as three.
    QTRY_COMPARE_WITH_TIMEOUT(sacn.terminated, 3, ArrivesMs);
    QCOMPARE(sacn.faults, QStringList());

    const auto listed = Remote::parseStatus(led(Remote::LedList, {}));
    QCOMPARE(std::get<Remote::Status>(listed).leds,
             (QList<Remote::LedOutput>{{sign.url(), State::Sending, {}}}));
    QVERIFY(!Remote::failureOf(led(Remote::LedRemove, sign.url())));
    QVERIFY(fixture.leds.outputs().isEmpty());
    // A URL that is no longer in the list is Missing, while a remove without any URL was a bad
    // Request.
    const std::optional<Remote::Failure> gone = Remote::failureOf(led(Remote::LedRemove, sign.url()));
    QVERIFY(gone && gone->kind == Remote::Failure::Kind::Missing);
}

void TestLedOutputs::ctlAddsListsAndRemovesSigns()
{
    const RuntimeDir runtime;
    const QString instance = uniqueInstance(QStringLiteral("leds"));
    SignedRun fixture;
    Remote::Control control(fixture.run, nullptr, instance);
    control.setLeds(&fixture.leds);
    Remote::Server server;
    QCOMPARE(server.listen(instance), Remote::Server::Listen::Listening);
    control.serve(server);
    // Runs the real client against the server above. The instance name they share is how the
    // client finds it.
    const auto ctl = [&instance](const QStringList &words) {
        QProcess process;
        process.start(QStringLiteral(VANTREL_CTL),
                      QStringList{QStringLiteral("--instance"), instance} + words);
        return finish(process);
    };

    Sign sign(8, LedHeight);
    const Finished added = ctl({"led", "add", "--glyphs", fixture.signGlyphs.path(), sign.url()});
    QCOMPARE(added.err, QString());
    QCOMPARE(added.exitCode, 0);
    QCOMPARE(added.out, QString());
    QTRY_VERIFY_WITH_TIMEOUT(!sign.frames().isEmpty(), ArrivesMs);
    // The expected line below contains the state, so listing before the sign is sending would not
    // match.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.leds.outputs().at(0).state, State::Sending, ArrivesMs);
    const Finished listed = ctl({"led", "list"});
    QCOMPARE(listed.exitCode, 0);
    // One JSON object to a line for each sign. QJsonObject sorts its keys, which makes the text
    // predictable, and a sign without a problem has null there.
    QCOMPARE(listed.out,
             QStringLiteral(R"({"problem":null,"state":"sending","url":"%1"})").arg(sign.url()) + u'\n');

    // Art-Net port addresses have 15 bits and end at 32767, so 40000 is refused. The message must
    // be a single line that names the setting.
    const Finished refused = ctl({"led", "add", "artnet://127.0.0.1?universe=40000&width=8&height=8"});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.startsWith(u"vantrel-ctl: universe=40000") && refused.err.count(u'\n') == 1,
             qPrintable(refused.err));

    QCOMPARE(ctl({"led", "remove", sign.url()}).exitCode, 0);
    // An empty list is no error: nothing is printed and the exit code is 0.
    const Finished none = ctl({"led", "list"});
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.out, QString());
}

void TestLedOutputs::ctlSendsTheTestPattern()
{
    // 64 x 32 pixels are 6144 bytes, which take several datagrams, so the single frame expected
    // below also shows that all of them were sent.
    Sign sign(64, 32);
    QProcess ctl;
    // No instance is named and no server is started here: the client sends the pattern to the sign
    // itself.
    ctl.start(QStringLiteral(VANTREL_CTL), {QStringLiteral("led"), QStringLiteral("test"), sign.url()});
    const Finished done = finish(ctl);
    QCOMPARE(done.err, QString());
    QCOMPARE(done.exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(sign.frames().size(), 1, ArrivesMs);
    QVERIFY(sign.frames().constFirst() == Led::testPattern(64, 32));

    QProcess refused;
    refused.start(QStringLiteral(VANTREL_CTL),
                  {QStringLiteral("led"), QStringLiteral("test"), QStringLiteral("ddp://127.0.0.1")});
    const Finished bad = finish(refused);
    // A URL that lacks its size ends with exit code 2, unlike the 1 for an add refused in the test
    // above.
    QCOMPARE(bad.exitCode, 2);
    QVERIFY2(bad.err.startsWith(u"vantrel-ctl: width") && bad.err.count(u'\n') == 1, qPrintable(bad.err));
}

void TestLedOutputs::theBannerDrivesTheSignsOfItsCommandLine()
{
    const RuntimeDir runtime;
    QTemporaryDir config;
    const QString instance = uniqueInstance(QStringLiteral("ledbanner"));
    SignedRun glyphs; // only its folders
    Sign sign(20, LedHeight);
    const QString nowhere = QStringLiteral("ddp://127.0.0.1:%1?width=8&height=6").arg(closedPort());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty configuration folder keeps the user's own settings out of the test and the test out
    // of theirs. The offscreen platform lets the banner run without a display.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess banner;
    banner.setProcessEnvironment(environment);
    banner.start(QStringLiteral(VANTREL_PROGRAM),
                 {"--instance", instance, "--picture-folder", glyphs.glyphs.path(), "--text", "HELLO",
                  "--speed", "6", "--cells", "5", "--start", "--led", sign.url(), "--led", nowhere,
                  "--led-glyphs", glyphs.signGlyphs.path(), "--verbose"});
    const auto ctl = [&](const QStringList &words) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VANTREL_CTL),
                      QStringList{QStringLiteral("--instance"), instance} + words);
        return finish(process);
    };
    // The sign shows the row's glyphs: some column of it lights in the colour of H, E, L or O.
    const auto showsText = [&sign] {
        const Picture last = sign.last();
        for (int x = 0; x < last.width; ++x) {
            const std::uint8_t *p = last.pixel(x, 0);
            for (const QString &name : {u"H.bmp"_s, u"E.bmp"_s, u"L.bmp"_s, u"O.bmp"_s}) {
                const QRgb colour = GlyphFolder::colourOf(name);
                if (p[0] == qRed(colour) && p[1] == qGreen(colour) && p[2] == qBlue(colour))
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(showsText(), 30'000);
    QList<Remote::LedOutput> leds;
    // The lambda runs anew at each try and asks a fresh client for the status. A reply that is no
    // status leaves an empty list and so another try, while leds keeps the last answer for the
    // checks below.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const Finished status = ctl({"status"});
            const auto parsed = Remote::parseStatus(QJsonDocument::fromJson(status.out.toUtf8()).object());
            leds = std::holds_alternative<Remote::Status>(parsed) ? std::get<Remote::Status>(parsed).leds
                                                                  : QList<Remote::LedOutput>();
            return leds.size() == 2 && leds.at(1).state == State::Failing;
        }(),
        30'000);
    QCOMPARE(leds.at(0).url, sign.url());
    QCOMPARE(leds.at(0).state, State::Sending);
    QCOMPARE(ctl({"quit"}).exitCode, 0);
    // The banner's output is read only after it has ended, so the counts below cover the whole
    // log.
    const Finished ended = finish(banner);
    QCOMPARE(ended.exitCode, 0);
    const QStringList lines = ended.err.split(u'\n', Qt::SkipEmptyParts);
    const auto count = [&lines](const QString &part) {
        return std::count_if(lines.begin(), lines.end(),
                             [&part](const QString &line) { return line.contains(part); });
    };
    QVERIFY2(count(QStringLiteral("vantrel: LED %1: sending to 127.0.0.1:").arg(sign.url())) == 1,
             qPrintable(ended.err));
    QVERIFY2(count(QStringLiteral("vantrel: LED %1: ").arg(nowhere)) >= 1, qPrintable(ended.err));
    // The unreachable sign goes on being tried, yet the retry is announced once in the whole run.
    QVERIFY2(count(QStringLiteral("; trying again")) == 1, qPrintable(ended.err));
}

// The GUI-less main makes a QCoreApplication, so the tests need no display. QImage works without a
// GUI application.
QTEST_GUILESS_MAIN(TestLedOutputs)
#include "tst_ledoutputs.moc"
