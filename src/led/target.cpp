// SPDX-License-Identifier: MIT
#include "led/led.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Led {

namespace {

// Turns a sign's URL into a checked Target, or into one line that says what is wrong with it.
// parseTarget cuts the URL into scheme, authority and query, hands the authority to parseAuthority
// and each setting to applySetting, and both write into the same Target, returning a message to
// stop or nothing to go on. The order counts: the scheme comes first, as it sets the default port
// and decides which settings are taken, and checkTogether comes last, when size and universe are
// both known.
struct Scheme
{
    const char *name;
    Protocol protocol;
};
constexpr Scheme schemes[] = {
    {"ddp", Protocol::Ddp},       {"sacn", Protocol::Sacn}, {"e131", Protocol::Sacn},
    {"artnet", Protocol::ArtNet}, {"wled", Protocol::Wled},
};

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// A whole number of at most nine digits, without sign or spaces.
std::optional<int> wholeNumber(const QString &value)
{
    // Nine digits at most keep toInt within range: 999999999 still fits a 32-bit int.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(value).hasMatch())
        return std::nullopt;
    return value.toInt();
}

QString outOfRange(const QString &key, const QString &value, int low, int high, const char *what)
{
    return QStringLiteral("%1=%2: %3 must be a whole number from %4 to %5")
        .arg(key, value, text(what))
        .arg(low)
        .arg(high);
}

// host, [v6], or a name of letters, digits, dots, hyphens and underscores.
bool validHost(const QString &host)
{
    // One character and up to 252 more make 253 at most; the first may not be a dot or a hyphen.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_.-]{0,252})$"));
    static const QRegularExpression v6(QStringLiteral("^\\[[0-9A-Fa-f:.]{2,45}\\]$"));
    return name.match(host).hasMatch() || v6.match(host).hasMatch();
}

std::optional<QString> parseAuthority(const QString &authority, Target &target)
{
    if (authority.isEmpty())
        return QStringLiteral("host: the URL names no host");
    // Looked for before the port is split off: user:pw@host would otherwise be cut at its first
    // colon and reported as a bad port.
    if (authority.contains(QLatin1Char('@')))
        return QStringLiteral("host: a sign's URL takes no user name or password");
    QString host = authority;
    QString port;
    // The brackets keep an IPv6 address's own colons apart from the one before the port:
    // [fe80::1]:4048 gives the host [fe80::1] and the port 4048.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return QStringLiteral("host '%1': an IPv6 address needs its closing ']'").arg(authority);
        host = authority.left(close + 1);
        const QString rest = authority.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return QStringLiteral("host '%1': only ':PORT' may follow the address").arg(authority);
            port = rest.mid(1);
            if (port.isEmpty())
                return QStringLiteral("port: ':' is followed by no port");
        }
    } else if (const qsizetype colon = authority.indexOf(QLatin1Char(':')); colon >= 0) {
        // The first colon splits, so an IPv6 address without brackets fails here: fe80::1 gives
        // the host fe80 and the port ":1", which is no number.
        host = authority.left(colon);
        port = authority.mid(colon + 1);
        if (port.isEmpty())
            return QStringLiteral("port: ':' is followed by no port");
    }
    if (!validHost(host))
        return QStringLiteral("host '%1': not a host name or address").arg(host);
    // The brackets belong to the URL alone; QHostAddress, which sendOnce hands the host to, reads
    // the bare address.
    target.host = host.startsWith(QLatin1Char('[')) ? host.mid(1, host.size() - 2) : host;
    // Without a port in the URL, target.port keeps the default that parseTarget has set.
    if (!port.isEmpty()) {
        const auto number = wholeNumber(port);
        if (!number || *number < 1 || *number > 65535)
            return QStringLiteral("port '%1': must be a whole number from 1 to 65535").arg(port);
        target.port = quint16(*number);
    }
    return std::nullopt;
}

// One setting of the query, or the line that says what is wrong with it.
std::optional<QString> applySetting(const QString &key, const QString &value, Target &target,
                                    bool &multicastGiven)
{
    const Protocol protocol = target.protocol;
    // Writes the number only once it is known to be in range, so a refused value leaves the
    // target's field as it was. As elsewhere here, nothing returned means the value was taken.
    const auto number = [&](int low, int high, const char *what, int &into) -> std::optional<QString> {
        const auto n = wholeNumber(value);
        if (!n || *n < low || *n > high)
            return outOfRange(key, value, low, high, what);
        into = *n;
        return std::nullopt;
    };
    const auto onlyFor = [&](std::initializer_list<Protocol> protocols,
                             const char *which) -> std::optional<QString> {
        for (const Protocol p : protocols) {
            if (p == protocol)
                return std::nullopt;
        }
        return QStringLiteral("%1: only %2 take this setting, not %3://")
            .arg(key, text(which), protocolScheme(protocol));
    };

    if (key == QLatin1String("width"))
        return number(1, MaxSide, "the width in pixels", target.width);
    if (key == QLatin1String("height"))
        return number(1, MaxSide, "the height in pixels", target.height);
    if (key == QLatin1String("universe")) {
        if (auto wrong = onlyFor({Protocol::Sacn, Protocol::ArtNet}, "sacn:// and artnet://"))
            return wrong;
        // E1.31 counts universes from 1, Art-Net from 0. This checks the first universe alone;
        // checkTogether sees whether those after it fit too.
        return protocol == Protocol::Sacn ? number(1, 63999, "an E1.31 universe", target.universe)
                                          : number(0, 32767, "an Art-Net universe", target.universe);
    }
    if (key == QLatin1String("layout")) {
        static const std::pair<const char *, Layout> layouts[] = {
            {"rows", Layout::Rows},
            {"serpentine-rows", Layout::SerpentineRows},
            {"columns", Layout::Columns},
            {"serpentine-columns", Layout::SerpentineColumns},
        };
        for (const auto &[name, layout] : layouts) {
            // Compared exactly, so Rows in capitals is refused, while order below takes either
            // case.
            if (value == QLatin1String(name)) {
                target.layout = layout;
                return std::nullopt;
            }
        }
        return QStringLiteral("layout=%1: must be rows, serpentine-rows, columns or serpentine-columns")
            .arg(value);
    }
    if (key == QLatin1String("origin")) {
        static const std::pair<const char *, Origin> origins[] = {
            {"top-left", Origin::TopLeft},
            {"top-right", Origin::TopRight},
            {"bottom-left", Origin::BottomLeft},
            {"bottom-right", Origin::BottomRight},
        };
        for (const auto &[name, origin] : origins) {
            if (value == QLatin1String(name)) {
                target.origin = origin;
                return std::nullopt;
            }
        }
        return QStringLiteral("origin=%1: must be top-left, top-right, bottom-left or bottom-right")
            .arg(value);
    }
    if (key == QLatin1String("rotate")) {
        const auto n = wholeNumber(value);
        if (!n || (*n != 0 && *n != 90 && *n != 180 && *n != 270))
            return QStringLiteral("rotate=%1: must be 0, 90, 180 or 270 (degrees clockwise)").arg(value);
        target.rotate = *n;
        return std::nullopt;
    }
    if (key == QLatin1String("flip")) {
        if (value == QLatin1String("none") || value == QLatin1String("x") || value == QLatin1String("y") ||
            value == QLatin1String("xy") || value == QLatin1String("yx")) {
            // Both flags are set from the one value: x also clears flipY, and none clears both, as
            // it holds neither letter.
            target.flipX = value.contains(QLatin1Char('x'));
            target.flipY = value.contains(QLatin1Char('y'));
            return std::nullopt;
        }
        return QStringLiteral("flip=%1: must be none, x, y or xy").arg(value);
    }
    if (key == QLatin1String("order")) {
        const QString order = value.toUpper();
        // Three characters that include R, G and B can hold each just once: RRG fails for want of
        // B, RGBW for its length.
        if (order.size() != 3 || !order.contains(QLatin1Char('R')) || !order.contains(QLatin1Char('G')) ||
            !order.contains(QLatin1Char('B')))
            return QStringLiteral("order=%1: must name R, G and B once each, such as RGB or GRB").arg(value);
        target.order = order;
        return std::nullopt;
    }
    if (key == QLatin1String("brightness"))
        return number(0, 255, "the brightness", target.brightness);
    if (key == QLatin1String("gamma")) {
        static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,6})?$"));
        const double gamma = value.toDouble();
        if (!decimal.match(value).hasMatch() || gamma < 1.0 || gamma > 3.0)
            return QStringLiteral("gamma=%1: must be a number from 1.0 to 3.0").arg(value);
        target.gamma = gamma;
        return std::nullopt;
    }
    if (key == QLatin1String("fps"))
        return number(1, 240, "the frames a second", target.fps);
    if (key == QLatin1String("priority")) {
        if (auto wrong = onlyFor({Protocol::Sacn}, "sacn:// URLs"))
            return wrong;
        return number(0, 200, "the E1.31 priority", target.priority);
    }
    if (key == QLatin1String("source")) {
        if (auto wrong = onlyFor({Protocol::Sacn}, "sacn:// URLs"))
            return wrong;
        if (value.isEmpty())
            return QStringLiteral("source: the source name is empty");
        // Counted in bytes, not characters: 32 letters of two bytes each make 64 and are refused.
        // The E1.31 field has 64 bytes, the last kept for the closing null.
        if (value.toUtf8().size() > 63)
            return QStringLiteral("source: the source name is %1 bytes of UTF-8, at most 63")
                .arg(value.toUtf8().size());
        // parseTarget leaves the source out of its own check for control characters, so this one
        // must stay for an encoded line break to be caught.
        for (const QChar c : value) {
            if (c.category() == QChar::Other_Control)
                return QStringLiteral("source: the source name holds a control character");
        }
        target.sourceName = value;
        return std::nullopt;
    }
    if (key == QLatin1String("multicast")) {
        if (auto wrong = onlyFor({Protocol::Sacn}, "sacn:// URLs"))
            return wrong;
        if (value != QLatin1String("0") && value != QLatin1String("1"))
            return QStringLiteral("multicast=%1: must be 1 or 0").arg(value);
        // Set for 0 as well as 1, so that parseTarget can tell a written multicast=0 from a
        // setting that was left out.
        multicastGiven = true;
        target.multicast = value == QLatin1String("1");
        return std::nullopt;
    }
    if (key == QLatin1String("timeout")) {
        if (auto wrong = onlyFor({Protocol::Wled}, "wled:// URLs"))
            return wrong;
        return number(1, 255, "the timeout in seconds", target.timeout);
    }
    return QStringLiteral("%1: no such setting (width, height, layout, origin, rotate, flip, order, "
                          "brightness, gamma, fps%2)")
        .arg(key, protocol == Protocol::Sacn     ? text(", universe, priority, source, multicast")
                  : protocol == Protocol::ArtNet ? text(", universe")
                  : protocol == Protocol::Wled   ? text(", timeout")
                                                 : QString());
}

// The settings each on its own are sound; this is what they say together.
std::optional<QString> checkTogether(const Target &target)
{
    // applySetting takes sides from 1 up, so a 0 here means the setting was not given. With both
    // missing, the message names width.
    if (target.width == 0 || target.height == 0)
        return QStringLiteral("%1: a sign needs its size, such as ?width=32&height=8")
            .arg(target.width == 0 ? text("width") : text("height"));
    // Multiplied in 64 bits, so the product cannot overflow an int before it is compared.
    const qint64 pixels = qint64(target.width) * target.height;
    if (pixels > MaxPixels)
        return QStringLiteral("width=%1&height=%2: %3 pixels, more than a sign's %4")
            .arg(target.width)
            .arg(target.height)
            .arg(pixels)
            .arg(MaxPixels);
    if (target.protocol == Protocol::Sacn || target.protocol == Protocol::ArtNet) {
        const int last = target.universe + datagramsPerFrame(target) - 1;
        const int highest = target.protocol == Protocol::Sacn ? 63999 : 32767;
        if (last > highest)
            return QStringLiteral("universe=%1: %2 pixels take universes %1 to %3, past the last, %4")
                .arg(target.universe)
                .arg(pixels)
                .arg(last)
                .arg(highest);
    }
    return std::nullopt;
}

} // namespace

// Gives one name for each protocol, without "://". The switch has no default label, so a compiler
// can warn when a protocol is added without a name; a value outside the enum gives an empty
// string.
QString protocolScheme(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Ddp:
        return QStringLiteral("ddp");
    case Protocol::Sacn:
        return QStringLiteral("sacn");
    case Protocol::ArtNet:
        return QStringLiteral("artnet");
    case Protocol::Wled:
        return QStringLiteral("wled");
    }
    return {};
}

// The port used when the URL names none. parseTarget asks for it before it reads the authority, so
// that a port given there replaces it.
quint16 defaultPort(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Ddp:
        return 4048;
    case Protocol::Sacn:
        return 5568;
    case Protocol::ArtNet:
        return 6454;
    case Protocol::Wled:
        return 21324;
    }
    return 0;
}

// Puts the universe's high byte and low byte into the last two parts of the address: universe 258
// is 1 * 256 + 2 and gives 239.255.1.2. Bits above the lowest sixteen are dropped.
QString multicastGroup(int universe)
{
    return QStringLiteral("239.255.%1.%2").arg((universe >> 8) & 0xff).arg(universe & 0xff);
}

std::variant<Target, QString> parseTarget(const QString &url)
{
    Target target;
    target.url = url;
    if (url.isEmpty())
        return QStringLiteral(
            "the URL is empty; a sign is given as ddp://, sacn://, artnet:// or wled://HOST");
    // This sees the URL as written. A percent-encoded control character passes as plain text here
    // and is looked for again after decoding.
    for (const QChar c : url) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("the URL holds a space or control character");
    }
    const qsizetype separator = url.indexOf(QLatin1String("://"));
    // Refuses both a missing "://" (-1) and one with no scheme before it (0).
    if (separator <= 0)
        return QStringLiteral("'%1': not a URL, such as ddp://HOST?width=32&height=8").arg(url);
    const QString scheme = url.left(separator).toLower();
    bool known = false;
    for (const Scheme &s : schemes) {
        if (scheme == QLatin1String(s.name)) {
            target.protocol = s.protocol;
            known = true;
        }
    }
    if (!known)
        return QStringLiteral("%1://: not a sign's scheme (ddp, sacn, artnet, wled)").arg(scheme);
    target.port = defaultPort(target.protocol);

    QString rest = url.mid(separator + 3);
    // Looked for in the query too, before it is cut off: a # within a value has to be written %23.
    if (rest.contains(QLatin1Char('#')))
        return QStringLiteral("#%1: a sign's URL takes no fragment").arg(rest.section(QLatin1Char('#'), 1));
    QString query;
    // The query goes first, so that a slash within a setting's value is not taken for the start of
    // a path.
    if (const qsizetype mark = rest.indexOf(QLatin1Char('?')); mark >= 0) {
        query = rest.mid(mark + 1);
        rest = rest.left(mark);
    }
    QString authority = rest;
    if (const qsizetype slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        authority = rest.left(slash);
        if (rest.size() > slash + 1)
            return QStringLiteral("%1: a sign's URL takes no path").arg(rest.mid(slash));
    }
    if (auto wrong = parseAuthority(authority, target))
        return *wrong;

    bool multicastGiven = false;
    QSet<QString> seen;
    if (!query.isEmpty()) {
        // Split before decoding, so an encoded %26 stays within its value instead of starting
        // another setting.
        for (const QString &item : query.split(QLatin1Char('&'))) {
            if (item.isEmpty())
                continue;
            const qsizetype equals = item.indexOf(QLatin1Char('='));
            // Without an equals sign the index is -1, and left(-1) gives the whole item as the
            // key. Otherwise the first equals sign splits, and later ones belong to the value.
            const QString key = QUrl::fromPercentEncoding(item.left(equals).toUtf8());
            const QString value =
                equals < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
            // Percent-encoded, a line break would split the one line that names the setting (the
            // source name says so in words of its own).
            const auto control = [](QChar c) { return c.category() == QChar::Other_Control; };
            // The message quotes the item still encoded, which keeps it on one line.
            if (std::any_of(key.begin(), key.end(), control) ||
                (key != QLatin1String("source") && std::any_of(value.begin(), value.end(), control)))
                return QStringLiteral("%1: a setting holds a control character").arg(item);
            // A missing equals sign is told apart from an empty value: "source=" goes on to
            // applySetting, which has its own words for it.
            if (equals < 0)
                return QStringLiteral("%1: the setting has no value (%1=...)").arg(key);
            // Compared after decoding, so width and %77idth count as the same setting.
            if (seen.contains(key))
                return QStringLiteral("%1: the setting is given twice").arg(key);
            seen.insert(key);
            if (auto wrong = applySetting(key, value, target, multicastGiven))
                return *wrong;
        }
    }
    if (target.protocol == Protocol::Sacn &&
        target.host.compare(QLatin1String("multicast"), Qt::CaseInsensitive) == 0) {
        if (multicastGiven && !target.multicast)
            return QStringLiteral("multicast=0: the host 'multicast' sends to the universes' groups");
        target.multicast = true;
    }
    if (auto wrong = checkTogether(target))
        return *wrong;
    return target;
}

} // namespace Led
