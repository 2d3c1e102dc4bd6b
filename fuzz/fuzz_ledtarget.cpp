// SPDX-License-Identifier: MIT
// An LED sign's URL, any bytes read as UTF-8. A refusal must be one line; a sign taken must hold
// only settings within their ranges, fit its protocol, and encode a picture into exactly the
// datagrams its protocol allows, every pixel of the picture reaching one place on the wire.

#include "led/led.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

// Prints the reason with the URL that caused it, then traps, so the fuzzer keeps the input as a
// crash. It never returns, so code after a failed check can rely on what was checked.
[[noreturn]] void fail(const char *what, const QString &url)
{
    std::fprintf(stderr, "LED sign URL: %s (%s)\n", what, url.toUtf8().constData());
    __builtin_trap();
}

void checkTarget(const Led::Target &t)
{
    const QString &url = t.url;
    if (t.host.isEmpty() || t.port == 0)
        fail("a sign without a host or port", url);
    // The sides are bounded before the area, and the product is taken in 64 bits so that it cannot
    // overflow.
    if (t.width < 1 || t.height < 1 || t.width > Led::MaxSide || t.height > Led::MaxSide ||
        qint64(t.width) * t.height > Led::MaxPixels)
        fail("a size out of range", url);
    // The last universe must be in range as well as the first. An E1.31 frame of 10 datagrams may
    // start at 63990 and end at 63999; from 63991 it would fail. Art-Net may start at 0.
    if ((t.protocol == Led::Protocol::Sacn &&
         (t.universe < 1 || t.universe + Led::datagramsPerFrame(t) - 1 > 63999)) ||
        (t.protocol == Led::Protocol::ArtNet &&
         (t.universe < 0 || t.universe + Led::datagramsPerFrame(t) - 1 > 32767)))
        fail("universes out of range", url);
    // The gamma test is a negated range so that NaN, for which both comparisons are false, fails
    // too. The source name is measured in UTF-8 bytes, not characters.
    if (t.rotate % 90 != 0 || t.rotate < 0 || t.rotate > 270 || t.brightness < 0 || t.brightness > 255 ||
        !(t.gamma >= 1.0 && t.gamma <= 3.0) || t.fps < 0 || t.fps > 240 || t.priority < 0 ||
        t.priority > 200 || t.timeout < 1 || t.timeout > 255 || t.sourceName.toUtf8().size() > 63 ||
        t.order.size() != 3)
        fail("a setting out of range", url);

    // Small signs only: a large one's encoding is the same code, only slower.
    if (qint64(t.width) * t.height > 4096)
        return;
    Led::Picture picture(t.width, t.height);
    // Values wrap at 256, so bytes run 1, 8, 15 and so on, with byte 37 holding 260 - 256 = 4.
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = std::uint8_t(i * 7 + 1);
    Led::Encoder encoder(t);
    const QList<QByteArray> datagrams = encoder.encode(picture);
    if (datagrams.size() != Led::datagramsPerFrame(t))
        fail("not the datagrams a frame takes", url);
    // Counts picture bytes for DDP and WLED only. The universe protocols must send all 512 slots
    // whatever the picture's size, so their lengths cannot show how much of it was carried.
    qint64 carried = 0;
    for (const QByteArray &d : datagrams) {
        switch (t.protocol) {
        case Led::Protocol::Ddp:
            if (d.size() < 10 || d.size() > 10 + Led::DdpDataBytes)
                fail("a DDP datagram out of size", url);
            carried += d.size() - 10;
            break;
        case Led::Protocol::Sacn:
            if (d.size() != 126 + 512)
                fail("an E1.31 universe not whole", url);
            break;
        case Led::Protocol::ArtNet:
            if (d.size() != 18 + 512)
                fail("an Art-Net universe not whole", url);
            break;
        case Led::Protocol::Wled:
            // Four bytes of header, then whole pixels of three bytes, at least one: 7 is the
            // smallest size, and 8 fails the remainder test.
            if (d.size() < 7 || d.size() > 4 + Led::WledPixelsPerPacket * 3 || (d.size() - 4) % 3 != 0)
                fail("a WLED datagram out of size", url);
            carried += d.size() - 4;
            break;
        }
    }
    if ((t.protocol == Led::Protocol::Ddp || t.protocol == Led::Protocol::Wled) &&
        carried != qint64(picture.rgb.size()))
        fail("not every pixel on the wire once", url);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 4096)
        return 0;
    // Invalid UTF-8 becomes replacement characters, and the explicit length keeps zero bytes
    // inside the string.
    const QString url = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto parsed = Led::parseTarget(url);
    if (const QString *refusal = std::get_if<QString>(&parsed)) {
        if (refusal->isEmpty() || refusal->contains(QLatin1Char('\n')) ||
            refusal->contains(QLatin1Char('\r')))
            fail("a refusal that is not one line", url);
        return 0;
    }
    checkTarget(std::get<Led::Target>(parsed));
    return 0;
}
