// SPDX-License-Identifier: MIT
#include "led/led.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Led {

namespace {

// Turns pictures into the datagrams of DDP, E1.31, Art-Net or WLED. The constructor works out once
// where in the picture each pixel of the wire comes from, together with the level table and the
// channel order; encode() only looks these up to fill m_wire, then has it cut up for the target's
// protocol. m_wire keeps the last frame, which farewell() sends again to end an E1.31 stream.
// m_sequence runs on from call to call, so datagrams should go out in the order they were made.
constexpr int DdpHeader = 10;
constexpr int SacnHeader = 126;
constexpr int ArtNetHeader = 18;
constexpr int WledHeader = 4;
constexpr int UniverseBytes = PixelsPerUniverse * 3;
// Every universe goes out whole, its channels past the pixels dark: receivers and analysers that
// read a fixed stretch of a universe never run off a short one.
constexpr int UniverseChannels = 512;
constexpr int WledBytes = WledPixelsPerPacket * 3;

// High byte first, as network formats want it: 0x1234 becomes 0x12, 0x34.
void put16(char *at, int value)
{
    at[0] = char((value >> 8) & 0xff);
    at[1] = char(value & 0xff);
}

void put32(char *at, quint32 value)
{
    put16(at, int(value >> 16));
    put16(at + 2, int(value & 0xffff));
}

// E1.31's flags and length: the PDU runs from `start` to the end of the datagram.
void putPduLength(char *datagram, int start, int total)
{
    // The top four bits are the flags, the low twelve the length, so a PDU must stay below 4096
    // bytes. The root layer of a 638-byte datagram starts at 16: 622 is 0x26e, written as 0x726e.
    put16(datagram + start, 0x7000 | (total - start));
}

// One identifier for the process, and from it one for each URL, so that a receiver keeps two
// signs' streams apart and knows a source again after a reconnection within the run.
QUuid sourceCid(const QString &url)
{
    static const QUuid process = QUuid::createUuid();
    return QUuid::createUuidV5(process, url);
}

} // namespace

// The panel's size as it is mounted, before the turn is undone: a 64x32 picture turned by 90 needs
// a panel 32 wide and 64 high.
int panelWidth(const Target &target)
{
    return target.rotate % 180 == 0 ? target.width : target.height;
}
int panelHeight(const Target &target)
{
    return target.rotate % 180 == 0 ? target.height : target.width;
}

int datagramsPerFrame(const Target &target)
{
    // Widened before multiplying, so that large sides do not overflow an int.
    const qint64 pixels = qint64(target.width) * target.height;
    if (pixels <= 0)
        return 0;
    // Divides rounding up, so a part-filled last datagram counts: 100 pixels at 30 each give 4.
    // The divisors are in pixels while the encoders step in bytes, three to a pixel; the two have
    // to change together.
    const auto chunks = [pixels](qint64 each) { return int((pixels + each - 1) / each); };
    switch (target.protocol) {
    case Protocol::Ddp:
        return chunks(DdpDataBytes / 3);
    case Protocol::Sacn:
    case Protocol::ArtNet:
        return chunks(PixelsPerUniverse);
    case Protocol::Wled:
        return chunks(WledPixelsPerPacket);
    }
    return 0;
}

// Gamma is applied to the level as a share of 255, and brightness scales the result, so full white
// comes out as the brightness itself. With brightness 128 and gamma 2, level 128 gives 0.252 *
// 128, rounded to 32.
std::array<std::uint8_t, 256> levelTable(int brightness, double gamma)
{
    std::array<std::uint8_t, 256> table{};
    const int scale = std::clamp(brightness, 0, 255);
    for (int level = 0; level < 256; ++level) {
        const double corrected = gamma == 1.0 ? level / 255.0 : std::pow(level / 255.0, gamma);
        table[level] = std::uint8_t(std::lround(corrected * scale));
    }
    return table;
}

Encoder::Encoder(const Target &target)
    : m_target(target)
    , m_levels(levelTable(target.brightness, target.gamma))
    , m_cid(sourceCid(target.url))
{
    const int w = target.width, h = target.height;
    const int pw = panelWidth(target), ph = panelHeight(target);
    const bool columns = target.layout == Layout::Columns || target.layout == Layout::SerpentineColumns;
    const bool serpentine =
        target.layout == Layout::SerpentineRows || target.layout == Layout::SerpentineColumns;
    const bool fromRight = target.origin == Origin::TopRight || target.origin == Origin::BottomRight;
    const bool fromBottom = target.origin == Origin::BottomLeft || target.origin == Origin::BottomRight;
    // An empty or negative side gives no pixels, so the loop never runs and never divides by a
    // length of 0.
    const int count = w > 0 && h > 0 ? w * h : 0;
    m_source.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // Where the i-th pixel of the wire sits on the panel...
        const int length = columns ? ph : pw;
        const int line = i / length;
        int along = i % length;
        if (serpentine && line % 2 == 1)
            along = length - 1 - along;
        int px = columns ? line : along;
        int py = columns ? along : line;
        // The origin is a corner of the panel, so it is mirrored by the panel's sides, before the
        // turn; the flips below use the picture's sides.
        if (fromRight)
            px = pw - 1 - px;
        if (fromBottom)
            py = ph - 1 - py;
        // ...and where that is in the picture as seen: the turn undone, then the mirror.
        int x = px, y = py;
        // For a 64x32 picture turned by 90, the panel's top left pixel (0, 0) takes picture pixel
        // (0, 31), the bottom left one. px runs to 31 and py to 63, so x and y stay inside the
        // picture.
        switch (target.rotate) {
        case 90:
            x = py;
            y = h - 1 - px;
            break;
        case 180:
            x = w - 1 - px;
            y = h - 1 - py;
            break;
        case 270:
            x = w - 1 - py;
            y = px;
            break;
        default:
            break;
        }
        if (target.flipX)
            x = w - 1 - x;
        if (target.flipY)
            y = h - 1 - y;
        // The byte where the pixel's red starts: x 2, y 1 in a picture 64 wide gives 66 * 3 = 198.
        m_source[std::size_t(i)] = std::uint32_t((y * w + x) * 3);
    }
    for (int c = 0; c < 3; ++c) {
        // An order shorter than three letters is filled up from RGB, and a letter other than G or
        // B counts as red. "GRB" gives 1, 0, 2, so green goes first on the wire.
        const QChar letter = c < target.order.size() ? target.order.at(c) : QLatin1Char("RGB"[c]);
        m_channel[std::size_t(c)] = letter == QLatin1Char('G') ? 1 : letter == QLatin1Char('B') ? 2 : 0;
    }
    // Cut to 63 bytes and padded to 64, the name always ends in a zero byte and fills its field
    // exactly.
    m_sourceName = target.sourceName.toUtf8().left(63);
    m_sourceName.resize(64, '\0');
    // Three bytes for each entry of m_source; encode() writes through a bare pointer and relies on
    // this size.
    m_wire.resize(std::size_t(count) * 3);
}

QList<QByteArray> Encoder::encode(const Picture &picture)
{
    const int w = m_target.width, h = m_target.height;
    const Picture *source = &picture;
    Picture fitted;
    // The offsets in m_source hold only for a picture of exactly the target's size. Another size
    // is cropped or placed at the top left, never scaled.
    if (picture.width != w || picture.height != h || picture.rgb.size() != std::size_t(w) * h * 3) {
        fitted = Picture(w, h);
        const int cw = std::clamp(picture.width, 0, w), ch = std::clamp(picture.height, 0, h);
        // Rows are copied only if the picture holds as many bytes as its sides claim; otherwise
        // the copy would read past its end.
        if (picture.rgb.size() >= std::size_t(picture.width) * picture.height * 3) {
            for (int y = 0; y < ch; ++y)
                std::memcpy(fitted.pixel(0, y), picture.pixel(0, y), std::size_t(cw) * 3);
        }
        source = &fitted;
    }
    const std::uint8_t *in = source->rgb.data();
    std::uint8_t *out = m_wire.data();
    const std::uint8_t c0 = m_channel[0], c1 = m_channel[1], c2 = m_channel[2];
    for (const std::uint32_t offset : m_source) {
        const std::uint8_t *p = in + offset;
        out[0] = m_levels[p[c0]];
        out[1] = m_levels[p[c1]];
        out[2] = m_levels[p[c2]];
        out += 3;
    }
    const int size = int(m_wire.size());
    switch (m_target.protocol) {
    case Protocol::Ddp:
        return encodeDdp(m_wire.data(), size);
    case Protocol::Sacn:
    case Protocol::ArtNet:
        return encodeUniverses(m_wire.data(), size);
    case Protocol::Wled:
        return encodeWled(m_wire.data(), size);
    }
    return {};
}

QList<QByteArray> Encoder::encodeDdp(const std::uint8_t *data, int size)
{
    // Sequence numbers run 1 to 15 (0 would say the sender keeps none), one for each frame.
    m_sequence = std::uint8_t(m_sequence % 15 + 1);
    QList<QByteArray> datagrams;
    datagrams.reserve((size + DdpDataBytes - 1) / DdpDataBytes);
    for (int offset = 0; offset < size; offset += DdpDataBytes) {
        const int length = std::min(DdpDataBytes, size - offset);
        // Left uninitialised because the lines below write all ten header bytes and the copy fills
        // the rest.
        QByteArray datagram(DdpHeader + length, Qt::Uninitialized);
        char *d = datagram.data();
        const bool last = offset + length == size;
        d[0] = char(0x40 | (last ? 0x01 : 0x00)); // version 1, push on the frame's last datagram
        d[1] = char(m_sequence);
        d[2] = char(0x0b); // RGB, 8 bits a channel
        d[3] = char(0x01); // the default output device
        // The offset counts bytes of the frame, not pixels.
        put32(d + 4, quint32(offset));
        put16(d + 8, length);
        std::memcpy(d + DdpHeader, data + offset, std::size_t(length));
        datagrams.append(datagram);
    }
    return datagrams;
}

QList<QByteArray> Encoder::farewell()
{
    constexpr std::uint8_t StreamTerminated = 0x40;
    QList<QByteArray> datagrams;
    if (m_target.protocol != Protocol::Sacn)
        return datagrams;
    // Three copies, each with a sequence number of its own, since encodeUniverses() moves it on at
    // each call.
    for (int copy = 0; copy < 3; ++copy)
        datagrams += encodeUniverses(m_wire.data(), int(m_wire.size()), StreamTerminated);
    return datagrams;
}

// One sequence number serves all universes of a call. After 255, E1.31 wraps to 0 by the 8-bit
// type, and Art-Net goes to 1 because 255 % 255 + 1 is 1.
QList<QByteArray> Encoder::encodeUniverses(const std::uint8_t *data, int size, std::uint8_t sacnOptions)
{
    const bool sacn = m_target.protocol == Protocol::Sacn;
    // E1.31 counts 0 to 255; Art-Net 1 to 255, as 0 tells the receiver to ignore the order.
    m_sequence = sacn ? std::uint8_t(m_sequence + 1) : std::uint8_t(m_sequence % 255 + 1);
    QList<QByteArray> datagrams;
    datagrams.reserve((size + UniverseBytes - 1) / UniverseBytes);
    int universe = m_target.universe;
    for (int offset = 0; offset < size; offset += UniverseBytes, ++universe) {
        const int length = std::min(UniverseBytes, size - offset);
        if (sacn) {
            const int total = SacnHeader + UniverseChannels;
            // The zero fill matters: fields not set below, the start code at 125 among them, and
            // channels past the last pixel have to be 0.
            QByteArray datagram(total, '\0');
            char *d = datagram.data();
            // Root layer
            put16(d, 0x0010);
            std::memcpy(d + 4, "ASC-E1.17\0\0\0", 12);
            putPduLength(d, 16, total);
            put32(d + 18, 0x00000004);
            std::memcpy(d + 22, m_cid.toRfc4122().constData(), 16);
            // Framing layer
            putPduLength(d, 38, total);
            put32(d + 40, 0x00000002);
            std::memcpy(d + 44, m_sourceName.constData(), 64);
            d[108] = char(m_target.priority);
            d[111] = char(m_sequence);
            d[112] = char(sacnOptions);
            put16(d + 113, universe);
            // DMP layer: set property, one byte a slot from address 0, the start code, then the slots
            putPduLength(d, 115, total);
            d[117] = char(0x02);
            d[118] = char(0xa1);
            put16(d + 121, 0x0001);
            // One more than the channels, because the start code is counted too: 513.
            put16(d + 123, UniverseChannels + 1);
            std::memcpy(d + SacnHeader, data + offset, std::size_t(length));
            datagrams.append(datagram);
        } else {
            QByteArray datagram(ArtNetHeader + UniverseChannels, '\0');
            char *d = datagram.data();
            std::memcpy(d, "Art-Net\0", 8);
            d[8] = 0x00; // OpDmx 0x5000, low byte first
            d[9] = 0x50;
            put16(d + 10, 14); // protocol revision
            d[12] = char(m_sequence);
            // Universe 300 is 0x012c, so 0x2c goes here and 0x01 into the net byte.
            d[14] = char(universe & 0xff);        // sub-net and universe
            d[15] = char((universe >> 8) & 0x7f); // net
            put16(d + 16, UniverseChannels);
            std::memcpy(d + ArtNetHeader, data + offset, std::size_t(length));
            datagrams.append(datagram);
        }
    }
    return datagrams;
}

QList<QByteArray> Encoder::encodeWled(const std::uint8_t *data, int size)
{
    QList<QByteArray> datagrams;
    datagrams.reserve((size + WledBytes - 1) / WledBytes);
    for (int offset = 0; offset < size; offset += WledBytes) {
        const int length = std::min(WledBytes, size - offset);
        QByteArray datagram(WledHeader + length, Qt::Uninitialized);
        char *d = datagram.data();
        d[0] = char(4); // DNRGB
        d[1] = char(m_target.timeout);
        // WLED wants the index of the first pixel, not a byte offset. Each offset is a multiple of
        // WledBytes, itself a multiple of 3, so the division is exact.
        put16(d + 2, offset / 3);
        std::memcpy(d + WledHeader, data + offset, std::size_t(length));
        datagrams.append(datagram);
    }
    return datagrams;
}

} // namespace Led
