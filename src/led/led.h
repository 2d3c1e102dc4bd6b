// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

// LED signs driven over UDP: what a sign's URL says, and the datagrams that carry one picture to it.
// Nothing here touches the network; the sender resolves the host and sends what the encoder makes.
namespace Led {

// A sign's picture: row-major from the top-left, three bytes (R, G, B) a pixel.
struct Picture
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Picture() = default;
    Picture(int w, int h); // black
    // Unchecked.
    std::uint8_t *pixel(int x, int y) { return rgb.data() + (std::size_t(y) * width + x) * 3; }
    const std::uint8_t *pixel(int x, int y) const { return rgb.data() + (std::size_t(y) * width + x) * 3; }
    bool operator==(const Picture &) const = default;
};

enum class Protocol { Ddp, Sacn, ArtNet, Wled };
// How the pixels are wired on the panel, counted from the origin: along rows or down columns,
// every line the same way or turning back at each end (serpentine).
enum class Layout { Rows, SerpentineRows, Columns, SerpentineColumns };
// The panel's corner where the first pixel sits.
enum class Origin { TopLeft, TopRight, BottomLeft, BottomRight };

// The picture as seen is first mirrored (flipX left to right, flipY top to bottom), then turned
// clockwise by `rotate` onto the panel: at 90 the picture's top-left pixel lands on the panel's
// top-right, and the panel is height x width. Layout and origin then count the panel's pixels.
struct Target
{
    QString url;                       // as given
    Protocol protocol = Protocol::Ddp; // sacn:// (also e131://), ddp://, artnet://, wled://
    QString host;                      // a name or address, not yet resolved
    quint16 port = 0;                  // the protocol's default when the URL names none
    int universe = 1;          // E1.31 1..63999, Art-Net 0..32767 (the first of consecutive universes)
    int width = 0, height = 0; // required for a sign (1..4096 each, at most 65,536 pixels)
    Layout layout = Layout::Rows;
    Origin origin = Origin::TopLeft;
    int rotate = 0;                                 // 0, 90, 180, 270, clockwise
    bool flipX = false, flipY = false;              // flip=x|y|xy|none
    QString order = QStringLiteral("RGB");          // any permutation of RGB
    int brightness = 255;                           // 0..255
    double gamma = 1.0;                             // 1.0 .. 3.0
    int fps = 0;                                    // cap, 1..240; 0 none
    int priority = 100;                             // E1.31 0..200
    QString sourceName = QStringLiteral("Vantrel"); // E1.31, at most 63 bytes UTF-8
    bool multicast = false; // E1.31 to 239.255.hi.lo instead of host (host "multicast" or ?multicast=1)
    int timeout = 2;        // WLED: seconds the sign waits for the next frame, 1..255 (255: for ever)
};

// Each protocol's datagram limits and defaults.
constexpr int DdpDataBytes = 1440;       // data bytes in one DDP datagram
constexpr int PixelsPerUniverse = 170;   // E1.31 and Art-Net: whole pixels in 512 channels, sent whole
constexpr int WledPixelsPerPacket = 489; // DNRGB
constexpr int MaxSide = 4096;
constexpr int MaxPixels = 65536;

// One line naming the part of the URL or the setting that is wrong, or the target.
std::variant<Target, QString> parseTarget(const QString &url);

QString protocolScheme(Protocol protocol); // "ddp", "sacn", "artnet", "wled"
quint16 defaultPort(Protocol protocol);
// The panel's own size: width x height, or height x width when turned by 90 or 270.
int panelWidth(const Target &target);
int panelHeight(const Target &target);
// How many datagrams each frame takes. For E1.31 and Art-Net, datagram i of a frame carries
// universe target.universe + i, and goes to multicastGroup(target.universe + i) when the target
// is multicast.
int datagramsPerFrame(const Target &target);
// The E1.31 multicast group of a universe, 239.255.hi.lo.
QString multicastGroup(int universe);
// What each 8-bit level becomes on the wire: gamma first, then brightness.
std::array<std::uint8_t, 256> levelTable(int brightness, double gamma);

// Turns pictures into one frame's datagrams for one target, keeping the protocol's sequence
// numbers between frames. Applies layout, orientation, order, brightness and gamma.
class Encoder
{
public:
    explicit Encoder(const Target &target);
    // picture is width x height of the target (as seen, before rotation); a picture of another
    // size is cut at the right and bottom, and padded with black.
    QList<QByteArray> encode(const Picture &picture);
    // What tells the sign that this source stops: for E1.31, the last frame three times over with
    // the stream marked terminated, so that receivers let go of it at once rather than after
    // their timeout; nothing for the other protocols.
    QList<QByteArray> farewell();
    const Target &target() const { return m_target; }
    // The E1.31 source's identifier: the same for a target's URL throughout the process, another
    // for each URL and each process.
    QUuid cid() const { return m_cid; }

private:
    QList<QByteArray> encodeDdp(const std::uint8_t *data, int size);
    QList<QByteArray> encodeUniverses(const std::uint8_t *data, int size, std::uint8_t sacnOptions = 0);
    QList<QByteArray> encodeWled(const std::uint8_t *data, int size);

    Target m_target;
    std::vector<std::uint32_t> m_source;     // for each pixel on the wire, its byte offset in the picture
    std::array<std::uint8_t, 3> m_channel{}; // for each byte of a pixel on the wire, R (0), G (1) or B (2)
    std::array<std::uint8_t, 256> m_levels{};
    QByteArray m_sourceName; // E1.31's 64 bytes
    QUuid m_cid;
    std::vector<std::uint8_t> m_wire;
    std::uint8_t m_sequence = 0;
};

// Corners, colour bars and the origin marked, width x height: the top-left corner white with a
// longer arm along the top row than down the left column, top-right red, bottom-left green,
// bottom-right blue, and bars red, green, blue, white from left to right between the top and
// bottom rows. A sign set up right shows it as described, whatever its wiring.
Picture testPattern(int width, int height);

} // namespace Led
