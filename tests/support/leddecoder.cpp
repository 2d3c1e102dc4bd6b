// SPDX-License-Identifier: MIT
#include "leddecoder.h"

#include <cstring>

namespace LedDecoder {

namespace {

// Checks the datagrams of one LED frame against their protocol's header rules and rebuilds the
// picture they carry. decodePicture() calls decodeFrame(), which validates each header, works out
// a byte offset and has place() copy the data into one wire buffer; pictureFromWire() then follows
// the wiring with walk() and undoes colour order, rotation and mirroring. The first bad datagram
// ends the decoding, with its fault in Frame::error. get16() and get32() read the high byte first
// and check no bounds, so a datagram's size must be checked before they are used.
int get16(const QByteArray &d, int at)
{
    return (std::uint8_t(d[at]) << 8) | std::uint8_t(d[at + 1]);
}
quint32 get32(const QByteArray &d, int at)
{
    return (quint32(get16(d, at)) << 16) | quint32(get16(d, at + 2));
}

// Copies a datagram's data to its place on the wire, refusing what overlaps or runs past the end.
// A universe carries at most 170 pixels; the channels it holds past them must be dark.
bool place(Frame &frame, std::vector<bool> &filled, const QByteArray &d, int header, int start, bool universe)
{
    const int length = int(d.size()) - header;
    const int wire = int(frame.wire.size());
    // Recorded before any check, so a refused datagram's start and length can still be seen.
    frame.starts.append(start);
    frame.lengths.append(length);
    int carried = length;
    // Universe data may be longer than what is left of the sign. For 200 pixels (600 bytes), a
    // second universe starts at byte 510, so of 512 channels only min(512, 510, 90) = 90 are
    // carried and the rest must be zero. Other protocols keep the full length, which makes any
    // excess an overrun.
    if (universe && start >= 0 && start < wire)
        carried = std::min({length, Led::PixelsPerUniverse * 3, wire - start});
    // A universe below the first one gives a negative start, which is refused here before it can
    // index the buffers.
    if (start < 0 || start + carried > wire) {
        frame.error = QStringLiteral("data at byte %1 (%2 bytes) runs past the sign's %3 bytes")
                          .arg(start)
                          .arg(carried)
                          .arg(wire);
        return false;
    }
    for (int i = carried; i < length; ++i) {
        if (d[header + i] != 0) {
            frame.error = QStringLiteral("channel %1 past the pixels is not dark").arg(i + 1);
            return false;
        }
    }
    for (int i = 0; i < carried; ++i) {
        // Arrival is tracked apart from the wire bytes because zero is a valid colour value and
        // cannot mark a gap.
        if (filled[std::size_t(start + i)]) {
            frame.error = QStringLiteral("byte %1 arrives twice").arg(start + i);
            return false;
        }
        filled[std::size_t(start + i)] = true;
        frame.wire[std::size_t(start + i)] = std::uint8_t(d[header + i]);
    }
    return true;
}

QString checkDdp(const QByteArray &d, bool last)
{
    if (d.size() < 10)
        return QStringLiteral("DDP datagram of %1 bytes, shorter than its header").arg(d.size());
    const int flags = std::uint8_t(d[0]);
    // The top two bits hold the version, so 0x40 means version 1.
    if ((flags & 0xc0) != 0x40)
        return QStringLiteral("DDP version bits %1, not 1").arg(flags >> 6);
    if (bool(flags & 0x01) != last)
        return last ? QStringLiteral("DDP frame's last datagram without push")
                    : QStringLiteral("DDP push before the frame's last datagram");
    // This also keeps the header at ten bytes, which decodeFrame() relies on: the DDP timecode
    // flag would add four more.
    if ((flags & ~0x41) != 0)
        return QStringLiteral("DDP flags 0x%1 hold more than version and push").arg(flags, 2, 16);
    // The first test refuses a low nibble of zero, the second anything in the high nibble, leaving
    // 1 to 15.
    if ((std::uint8_t(d[1]) & 0x0f) == 0 || std::uint8_t(d[1]) > 15)
        return QStringLiteral("DDP sequence %1, not 1..15").arg(std::uint8_t(d[1]));
    if (std::uint8_t(d[2]) != 0x0b)
        return QStringLiteral("DDP data type 0x%1, not RGB 8-bit (0x0b)").arg(std::uint8_t(d[2]), 2, 16);
    if (std::uint8_t(d[3]) != 1)
        return QStringLiteral("DDP destination %1, not 1").arg(std::uint8_t(d[3]));
    if (get16(d, 8) != d.size() - 10)
        return QStringLiteral("DDP length field %1 for %2 data bytes").arg(get16(d, 8)).arg(d.size() - 10);
    if (d.size() - 10 > Led::DdpDataBytes)
        return QStringLiteral("DDP datagram carries %1 data bytes, more than 1440").arg(d.size() - 10);
    return {};
}

QString checkSacn(const QByteArray &d)
{
    if (d.size() < 126)
        return QStringLiteral("E1.31 datagram of %1 bytes, shorter than its header").arg(d.size());
    const int total = int(d.size());
    if (get16(d, 0) != 0x10 || get16(d, 2) != 0)
        return QStringLiteral("E1.31 preamble or postamble wrong");
    // The length is given explicitly because the identifier ends in three zero bytes, which a
    // plain C string would lose.
    if (d.mid(4, 12) != QByteArray("ASC-E1.17\0\0\0", 12))
        return QStringLiteral("E1.31 packet identifier wrong");
    const std::pair<int, const char *> pdus[] = {{16, "root"}, {38, "framing"}, {115, "DMP"}};
    for (const auto &[at, name] : pdus) {
        // The top four bits are the flags 0x7 and the low twelve the length from this layer to the
        // datagram's end. A full datagram of 638 bytes has 622 from the root layer at 16, so its
        // field reads 0x726e.
        if (get16(d, at) != (0x7000 | (total - at)))
            return QStringLiteral("E1.31 %1 layer's flags and length 0x%2, not 0x%3")
                .arg(QString::fromLatin1(name))
                .arg(get16(d, at), 4, 16)
                .arg(0x7000 | (total - at), 4, 16);
    }
    if (get32(d, 18) != 4 || get32(d, 40) != 2 || std::uint8_t(d[117]) != 2)
        return QStringLiteral("E1.31 vectors wrong");
    // This is the last byte of the 64-byte name field at 44. Requiring zero here means the search
    // for the name's end in decodeFrame() finds one.
    if (std::uint8_t(d[107]) != 0)
        return QStringLiteral("E1.31 source name not ended by a zero byte");
    if (std::uint8_t(d[108]) > 200)
        return QStringLiteral("E1.31 priority %1 above 200").arg(std::uint8_t(d[108]));
    // Bit 0x40, stream terminated, is let through; decodeFrame() reads it and wants it equal
    // across the frame.
    if (get16(d, 109) != 0 || (std::uint8_t(d[112]) & ~0x40) != 0)
        return QStringLiteral("E1.31 synchronisation address, preview or force synchronisation set");
    if (std::uint8_t(d[118]) != 0xa1 || get16(d, 119) != 0 || get16(d, 121) != 1)
        return QStringLiteral("E1.31 DMP address type, first address or increment wrong");
    // The property count includes the start code, so it is one more than the slots: 638 bytes hold
    // 512 slots and a count of 513.
    if (get16(d, 123) != total - 125 || total - 126 > 512)
        return QStringLiteral("E1.31 property count %1 for %2 slots").arg(get16(d, 123)).arg(total - 126);
    if (std::uint8_t(d[125]) != 0)
        return QStringLiteral("E1.31 start code %1, not 0").arg(std::uint8_t(d[125]));
    const int universe = get16(d, 113);
    if (universe < 1 || universe > 63999)
        return QStringLiteral("E1.31 universe %1 out of 1..63999").arg(universe);
    return {};
}

QString checkArtNet(const QByteArray &d)
{
    if (d.size() < 18)
        return QStringLiteral("Art-Net datagram of %1 bytes, shorter than its header").arg(d.size());
    if (d.left(8) != QByteArray("Art-Net\0", 8))
        return QStringLiteral("Art-Net identifier wrong");
    // The opcode travels low byte first, unlike the fields read with get16(), so 0x5000 arrives as
    // 00 50.
    if (std::uint8_t(d[8]) != 0x00 || std::uint8_t(d[9]) != 0x50)
        return QStringLiteral("Art-Net opcode not OpDmx");
    if (get16(d, 10) != 14)
        return QStringLiteral("Art-Net protocol revision %1, not 14").arg(get16(d, 10));
    if (std::uint8_t(d[12]) == 0)
        return QStringLiteral("Art-Net sequence 0 (off)");
    if (std::uint8_t(d[15]) & 0x80)
        return QStringLiteral("Art-Net net's top bit set");
    const int length = get16(d, 16);
    // Art-Net data has an even length. A lone pixel's three channels therefore come as four, and
    // place() requires the padding channel to be zero.
    if (length != d.size() - 18 || length < 2 || length > 512 || length % 2 != 0)
        return QStringLiteral("Art-Net length %1 for %2 data bytes").arg(length).arg(d.size() - 18);
    return {};
}

// Panel coordinates in the order the wiring visits them, found by walking from the origin.
std::vector<std::pair<int, int>> walk(const Led::Target &target, int pw, int ph)
{
    const bool columns =
        target.layout == Led::Layout::Columns || target.layout == Led::Layout::SerpentineColumns;
    const bool serpentine =
        target.layout == Led::Layout::SerpentineRows || target.layout == Led::Layout::SerpentineColumns;
    int x =
        (target.origin == Led::Origin::TopRight || target.origin == Led::Origin::BottomRight) ? pw - 1 : 0;
    int y =
        (target.origin == Led::Origin::BottomLeft || target.origin == Led::Origin::BottomRight) ? ph - 1 : 0;
    int dx = x == 0 ? 1 : -1;
    int dy = y == 0 ? 1 : -1;
    std::vector<std::pair<int, int>> visits;
    for (int n = 0; n < pw * ph; ++n) {
        visits.emplace_back(x, y);
        if (columns) {
            if (y + dy >= 0 && y + dy < ph) {
                y += dy;
            } else {
                x += dx;
                // Serpentine wiring stays on the edge it reached and reverses; otherwise the next
                // column begins at the same edge as the last.
                if (serpentine)
                    dy = -dy;
                else
                    y = dy > 0 ? 0 : ph - 1;
            }
        } else {
            if (x + dx >= 0 && x + dx < pw) {
                x += dx;
            } else {
                y += dy;
                // On a panel 3 wide and 2 high from the top left, serpentine rows visit (0,0),
                // (1,0), (2,0), (2,1), (1,1), (0,1); plain rows restart the second row at (0,1).
                // The step after the final visit leaves the panel, but the loop ends before it is
                // recorded.
                if (serpentine)
                    dx = -dx;
                else
                    x = dx > 0 ? 0 : pw - 1;
            }
        }
    }
    return visits;
}

// The picture turned a quarter counter-clockwise.
Led::Picture turnLeft(const Led::Picture &in)
{
    // Width and height swap. In a picture 3 wide, the top right pixel (2,0) lands at (0,0), the
    // top left.
    Led::Picture out(in.height, in.width);
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x)
            std::memcpy(out.pixel(y, in.width - 1 - x), in.pixel(x, y), 3);
    }
    return out;
}

} // namespace

Frame decodeFrame(Led::Protocol protocol, const QList<QByteArray> &datagrams, int pixels, int firstUniverse)
{
    Frame frame;
    frame.wire.assign(std::size_t(pixels) * 3, 0);
    std::vector<bool> filled(frame.wire.size(), false);
    for (int i = 0; i < datagrams.size(); ++i) {
        const QByteArray &d = datagrams.at(i);
        QString fault;
        int header = 0, start = 0;
        switch (protocol) {
        case Led::Protocol::Ddp:
            // Push is allowed on the last datagram only, so the check needs to know the position
            // in the list.
            fault = checkDdp(d, i == datagrams.size() - 1);
            header = 10;
            if (fault.isEmpty()) {
                start = int(get32(d, 4));
                frame.sequences.append(std::uint8_t(d[1]));
                frame.pushed = (std::uint8_t(d[0]) & 1) != 0;
            }
            break;
        case Led::Protocol::Sacn:
            fault = checkSacn(d);
            header = 126;
            if (fault.isEmpty()) {
                const int universe = get16(d, 113);
                // Each universe stands for a fixed stretch of 170 pixels, so the one after the
                // first starts at byte 510 whatever order the datagrams come in.
                start = (universe - firstUniverse) * Led::PixelsPerUniverse * 3;
                frame.universes.append(universe);
                frame.sequences.append(std::uint8_t(d[111]));
                const int priority = std::uint8_t(d[108]);
                const QByteArray nameField = d.mid(44, 64);
                const QString name = QString::fromUtf8(nameField.left(nameField.indexOf('\0')));
                const QUuid cid = QUuid::fromRfc4122(d.mid(22, 16));
                // The first datagram has nothing to be compared with. Each later one is held
                // against the one before it, which makes the values equal through the whole frame.
                if (i > 0 && (priority != frame.priority || name != frame.sourceName || cid != frame.cid))
                    fault = QStringLiteral("E1.31 priority, source name or CID changes within a frame");
                const bool terminated = (std::uint8_t(d[112]) & 0x40) != 0;
                if (i > 0 && terminated != frame.terminated)
                    fault = QStringLiteral("E1.31 stream terminated in some datagrams of a frame only");
                frame.terminated = terminated;
                frame.priority = priority;
                frame.sourceName = name;
                frame.cid = cid;
            }
            break;
        case Led::Protocol::ArtNet:
            fault = checkArtNet(d);
            header = 18;
            if (fault.isEmpty()) {
                // The port address has its low byte first: bytes 2 and 1 give universe 258.
                const int universe = std::uint8_t(d[14]) | (std::uint8_t(d[15]) << 8);
                start = (universe - firstUniverse) * Led::PixelsPerUniverse * 3;
                frame.universes.append(universe);
                frame.sequences.append(std::uint8_t(d[12]));
            }
            break;
        case Led::Protocol::Wled:
            header = 4;
            if (d.size() < 4 || std::uint8_t(d[0]) != 4)
                fault = QStringLiteral("WLED datagram not DNRGB");
            else if ((d.size() - 4) % 3 != 0 || d.size() - 4 > Led::WledPixelsPerPacket * 3)
                fault = QStringLiteral("WLED datagram of %1 data bytes").arg(d.size() - 4);
            if (fault.isEmpty()) {
                // DNRGB addresses its data by LED index, so the offset is three times that.
                start = get16(d, 2) * 3;
                frame.timeout = std::uint8_t(d[1]);
            }
            break;
        }
        if (!fault.isEmpty()) {
            frame.error = QStringLiteral("datagram %1: %2").arg(i).arg(fault);
            return frame;
        }
        // Only these two have fixed-size universes whose tail may be dark padding; for DDP and
        // WLED every data byte must belong to the sign.
        const bool universe = protocol == Led::Protocol::Sacn || protocol == Led::Protocol::ArtNet;
        if (!place(frame, filled, d, header, start, universe)) {
            frame.error = QStringLiteral("datagram %1: %2").arg(i).arg(frame.error);
            return frame;
        }
    }
    // Without this pass a byte that never came would stay zero and look like a dark pixel.
    for (std::size_t i = 0; i < filled.size(); ++i) {
        if (!filled[i]) {
            frame.error = QStringLiteral("byte %1 of the sign's %2 never arrives").arg(i).arg(filled.size());
            break;
        }
    }
    return frame;
}

Led::Picture pictureFromWire(const std::vector<std::uint8_t> &wire, const Led::Target &target)
{
    // The target's size is that of the picture as seen, while the wiring runs over the panel
    // before the turn. A 32 x 8 target rotated by 90 is therefore walked as 8 wide and 32 high.
    const bool turned = target.rotate == 90 || target.rotate == 270;
    const int pw = turned ? target.height : target.width;
    const int ph = turned ? target.width : target.height;
    Led::Picture panel(pw, ph);
    const auto visits = walk(target, pw, ph);
    for (std::size_t i = 0; i < visits.size(); ++i) {
        std::uint8_t *p = panel.pixel(visits[i].first, visits[i].second);
        // The colour order names what each wire byte holds. With "GRB" the first byte is G, found
        // at index 1 of "RGB", so it goes to the green channel.
        for (int c = 0; c < 3; ++c)
            p[QStringLiteral("RGB").indexOf(target.order.at(c))] = wire[i * 3 + std::size_t(c)];
    }
    // Undo the clockwise turn, then the mirror.
    Led::Picture seen = panel;
    // One left turn for each quarter: a rotation of 270 takes three.
    for (int quarter = 0; quarter < target.rotate / 90; ++quarter)
        seen = turnLeft(seen);
    Led::Picture out(seen.width, seen.height);
    for (int y = 0; y < seen.height; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            // Flips are applied in the seen picture's coordinates, so they must follow the turns.
            // With a width of 4 and flipX, column 0 reads column 3.
            const int sx = target.flipX ? seen.width - 1 - x : x;
            const int sy = target.flipY ? seen.height - 1 - y : y;
            std::memcpy(out.pixel(x, y), seen.pixel(sx, sy), 3);
        }
    }
    return out;
}

Led::Picture decodePicture(const Led::Target &target, const QList<QByteArray> &datagrams, QString *error)
{
    const Frame frame =
        decodeFrame(target.protocol, datagrams, target.width * target.height, target.universe);
    // Written on success too, so an empty string tells the caller that the frame decoded.
    if (error)
        *error = frame.error;
    if (!frame.error.isEmpty())
        return {};
    return pictureFromWire(frame.wire, target);
}

} // namespace LedDecoder
