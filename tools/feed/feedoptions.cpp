// SPDX-License-Identifier: MIT
#include "feed/feedoptions.h"

#include "remote/instance.h"
#include "remote/protocol.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace Feed {

namespace {

// Turns the command line into checked options, or into an answer that takes the place of a run,
// such as a usage error. parseCommandLine() declares the options, lets the standard ones answer
// first, then reads the values one after another and returns at the first mistake. parseDuration()
// and parseMqttAddress() do the finer reading and report failure in their return value, which the
// caller turns into a message. Sources come out with the positional ones first and the commands
// after them, and the feeder joins their texts in that order.
const char Description[] = R"(Feeds a running vantrel banner from web feeds, files, commands and MQTT.

Sources:
  http://... https://...   An RSS, Atom or JSON Feed document, fetched every --every.
  PATH or file://...       A feed document on disk, read again whenever it changes.
  mqtt://[user@]host[:port]/topic, mqtts://...
                           Each message's payload (or its --mqtt-field), as it arrives.
  --command CMD            The standard output of CMD (run by /bin/sh), run afresh shortly
                           before each pass ends, so that the next pass shows it fresh.

The banner takes the new text when its next pass is prepared: a pass under way is never
changed. The last good text of each source is kept in $XDG_CACHE_HOME/vantrel/feeds/ and
shown while that source fails. MQTT passwords come from --mqtt-password-file or the
VANTREL_MQTT_PASSWORD environment variable, never from the command line.)";

const char Epilogue[] = R"(
Exit status: 0 done (and on SIGINT or SIGTERM), 1 failed (--once, --print: no source gave a
text in this run, though one from an earlier run may be shown after the stale mark; a banner
that is not the user's own), 2 usage error, 3 no banner of that name is running (--once).)";

// The assignment goes through a base reference, so only the Cli::Answer part is filled in and the
// options keep their defaults.
ParsedCommandLine answer(const Cli::Answer &given)
{
    ParsedCommandLine result;
    static_cast<Cli::Answer &>(result) = given;
    return result;
}

ParsedCommandLine usage(const QString &message)
{
    return answer(Cli::usageError(QStringLiteral("vantrel-feed"), message));
}

} // namespace

// Gives milliseconds, or -1 for a text that is no duration, is negative or is too large. A number
// without a unit counts as seconds: "90" and "1.5m" both give 90000. Units are lower case only, so
// "10M" gives -1. "ms" stands first in the table because "500ms" also ends in "s".
qint64 parseDuration(const QString &text)
{
    static const std::pair<const char16_t *, qint64> units[] = {
        {u"ms", 1}, {u"s", 1000}, {u"m", 60'000}, {u"h", 3'600'000}};
    for (const auto &[suffix, scale] : units) {
        const QStringView unit(suffix);
        if (text.endsWith(unit) && !(unit == u"s" && text.endsWith(u"ms"))) {
            bool ok = false;
            const double value = QStringView(text).chopped(unit.size()).toDouble(&ok);
            return ok && value >= 0 && value * double(scale) < 1e12 ? qint64(value * double(scale)) : -1;
        }
    }
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    return ok && seconds >= 0 && seconds < 1e9 ? qint64(seconds * 1000) : -1;
}

MqttAddress parseMqttAddress(const QString &url, QString *error)
{
    MqttAddress address;
    const bool tls = url.startsWith(u"mqtts://");
    if (!tls && !url.startsWith(u"mqtt://")) {
        *error = QStringLiteral("not an mqtt:// or mqtts:// address: %1").arg(url);
        return {};
    }
    address.tls = tls;
    address.port = tls ? 8883 : 1883;
    // Not through QUrl: a topic's "#" is no fragment and its "+" no space.
    const QString rest = url.mid(tls ? 8 : 7);
    const qsizetype slash = rest.indexOf(u'/');
    QString authority = slash < 0 ? rest : rest.left(slash);
    address.topic = slash < 0 ? QString() : rest.mid(slash + 1);
    // The last "@" counts, so a user name may hold one itself: "me@example@host" gives user
    // "me@example". The name is percent-decoded before the colon test, so a password set off by
    // "%3A" is refused like one after a plain colon.
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        address.user = QUrl::fromPercentEncoding(authority.left(at).toUtf8());
        authority = authority.mid(at + 1);
        if (address.user.contains(u':')) {
            *error =
                QStringLiteral("a password in an address is refused, as anyone can read a command line; use "
                               "--mqtt-password-file or VANTREL_MQTT_PASSWORD");
            return {};
        }
    }
    // An IPv6 address has colons of its own, so brackets mark where it ends: "[::1]:1884" gives
    // host "::1" and leaves ":1884".
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        address.host = authority.mid(1, close - 1);
        authority = close < 0 ? QString() : authority.mid(close + 1);
    } else {
        const qsizetype colon = authority.indexOf(u':');
        address.host = colon < 0 ? authority : authority.left(colon);
        // The colon stays at the front of what is left, as in the bracketed case, so one port
        // check serves both.
        authority = colon < 0 ? QString() : authority.mid(colon);
    }
    if (authority.startsWith(u':')) {
        bool ok = false;
        address.port = authority.mid(1).toInt(&ok);
        // A colon with nothing after it fails here as well, since an empty text is no number; the
        // default port stands only when there is no colon.
        if (!ok || address.port < 1 || address.port > 65535) {
            *error = QStringLiteral("no port in %1").arg(url);
            return {};
        }
    }
    if (address.host.isEmpty() || address.topic.isEmpty()) {
        *error = QStringLiteral("an MQTT address names a host and a topic: %1").arg(url);
        return {};
    }
    return address;
}

QString sourceName(const SourceConfig &source)
{
    if (source.kind == SourceConfig::Kind::Command)
        return QStringLiteral("command \"%1\"").arg(source.address);
    return source.address;
}

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description));
    const Cli::StandardOptions standard(parser, QStringLiteral("vantrel-feed"));
    const QCommandLineOption instance =
        Cli::instanceOption(QStringLiteral("The banner started with --instance NAME (default \"default\")."));
    const QCommandLineOption command(
        QStringLiteral("command"), QStringLiteral("A command whose output is a source; may be given again."),
        QStringLiteral("CMD"));
    // A default is a text that the parser returns when the option is not given, so it passes
    // through the same reading and range checks below as a value from the user. A changed default
    // has to satisfy them, or a plain call becomes a usage error.
    const QCommandLineOption items(QStringLiteral("items"),
                                   QStringLiteral("The newest N items of each feed (default 5)."),
                                   QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption withSummary(QStringLiteral("with-summary"),
                                         QStringLiteral("Show each item's summary after its title."));
    const QCommandLineOption separator(
        QStringLiteral("separator"),
        QStringLiteral("What stands between two items (default a gap as wide as the row)."),
        QStringLiteral("TEXT"));
    const QCommandLineOption staleMark(
        QStringLiteral("stale-mark"),
        QStringLiteral("Put TEXT before the items of a source whose last fetch failed."),
        QStringLiteral("TEXT"));
    const QCommandLineOption every(QStringLiteral("every"),
                                   QStringLiteral("Fetch each web feed at most this often (default 10m)."),
                                   QStringLiteral("DURATION"), QStringLiteral("10m"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("The time a fetch or a command may take (default 30s)."),
                                     QStringLiteral("DURATION"), QStringLiteral("30s"));
    const QCommandLineOption lead(
        QStringLiteral("lead"),
        QStringLiteral("Run the commands this long before a pass ends (default as long as their last run "
                       "took and half again, at least 250ms)."),
        QStringLiteral("DURATION"));
    const QCommandLineOption maxSize(QStringLiteral("max-size"),
                                     QStringLiteral("The most bytes a document, output or message may have "
                                                    "(default 4194304)."),
                                     QStringLiteral("BYTES"), QStringLiteral("4194304"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"),
                                    QStringLiteral("Also trust the certificate authorities in FILE (PEM)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption mqttField(
        QStringLiteral("mqtt-field"),
        QStringLiteral("Show this field of each MQTT message's JSON object (a.b for nested ones)."),
        QStringLiteral("FIELD"));
    const QCommandLineOption mqttPasswordFile(
        QStringLiteral("mqtt-password-file"),
        QStringLiteral("Read the MQTT password from the first line of FILE."), QStringLiteral("FILE"));
    const QCommandLineOption publishEvents(
        QStringLiteral("publish-events"),
        QStringLiteral("Publish the banner's events to mqtt[s]://[user@]host[:port]/TOPIC, its "
                       "status (retained) to TOPIC/status."),
        QStringLiteral("ADDRESS"));
    const QCommandLineOption once(QStringLiteral("once"),
                                  QStringLiteral("Fetch each source once, hand the text over and exit."));
    const QCommandLineOption print(
        QStringLiteral("print"), QStringLiteral("Fetch each source once, print the text and exit; no banner "
                                                "is needed."));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Say on standard error what each fetch and hand-over did."));
    parser.addOptions({instance, command, items, withSummary, separator, staleMark, every, timeout, lead,
                       maxSize, caFile, mqttField, mqttPasswordFile, publishEvents, once, print, verbose});
    parser.addPositionalArgument(QStringLiteral("source"), QStringLiteral("A URL or a file, as above."),
                                 QStringLiteral("[SOURCE...]"));

    // What the standard options settle by themselves is returned at once, before any value or
    // source is checked.
    if (const std::optional<Cli::Answer> early =
            standard.parse(arguments, QString::fromUtf8(Epilogue) + u'\n'))
        return answer(*early);
    ParsedCommandLine result;

    Options &o = result.options;
    QString mistake;
    const std::optional<QString> name = Cli::instanceName(parser, instance, &mistake);
    if (!name)
        return usage(mistake);
    o.instance = *name;
    for (const QString &positional : parser.positionalArguments()) {
        SourceConfig source;
        if (positional.startsWith(u"http://") || positional.startsWith(u"https://")) {
            // Strict mode rejects a malformed URL instead of repairing it. The source keeps the
            // text as it was typed, not the parsed form.
            const QUrl url(positional, QUrl::StrictMode);
            if (!url.isValid() || url.host().isEmpty())
                return usage(QStringLiteral("not a URL: %1").arg(positional));
            if (!url.password().isEmpty() || !url.userName().isEmpty())
                return usage(QStringLiteral("a user or password in a URL is refused: anyone can read a "
                                            "command line"));
            source = {SourceConfig::Kind::Http, positional};
        } else if (positional.startsWith(u"mqtt://") || positional.startsWith(u"mqtts://")) {
            QString error;
            // Parsed only to find mistakes early; the result is dropped and the source keeps the
            // address as text.
            if (parseMqttAddress(positional, &error).host.isEmpty())
                return usage(error);
            source = {SourceConfig::Kind::Mqtt, positional};
        } else {
            const QString path =
                positional.startsWith(u"file://") ? QUrl(positional).toLocalFile() : positional;
            if (path.isEmpty() || (positional.contains(u"://") && !positional.startsWith(u"file://")))
                return usage(QStringLiteral("not a source: %1").arg(positional));
            // Made absolute against the directory the program was started in, so the name means
            // the same file wherever it is used later.
            source = {SourceConfig::Kind::File, QFileInfo(path).absoluteFilePath()};
        }
        o.sources.append(source);
    }
    for (const QString &cmd : parser.values(command)) {
        // Trimming serves the test alone; the command is kept exactly as given.
        if (cmd.trimmed().isEmpty())
            return usage(QStringLiteral("--command needs a command"));
        o.sources.append({SourceConfig::Kind::Command, cmd});
    }
    if (o.sources.isEmpty())
        return usage(QStringLiteral("no source; see vantrel-feed --help"));

    bool ok = false;
    o.items = parser.value(items).toInt(&ok);
    if (!ok || o.items < 1 || o.items > 1000)
        return usage(QStringLiteral("--items takes 1 to 1000"));
    o.withSummary = parser.isSet(withSummary);
    // isSet() tells an empty separator from none at all: with --separator "" the items follow each
    // other without a gap, while leaving the option out gives twenty spaces.
    o.separator = parser.isSet(separator) ? parser.value(separator) : QString(20, u' ');
    o.staleMark = parser.value(staleMark);
    o.everyMs = parseDuration(parser.value(every));
    // The -1 of a malformed duration falls below the minimum too, so one test covers both
    // mistakes.
    if (o.everyMs < 100)
        return usage(QStringLiteral("--every takes a duration of at least 100ms, such as 30s or 10m"));
    const qint64 limit = parseDuration(parser.value(timeout));
    // Checked while still a qint64; the upper limit of 3600000 is what makes the cast to int below
    // lossless.
    if (limit < 100 || limit > 3'600'000)
        return usage(QStringLiteral("--timeout takes a duration from 100ms to 1h"));
    o.timeoutMs = int(limit);
    if (parser.isSet(lead)) {
        const qint64 ms = parseDuration(parser.value(lead));
        // Zero is refused because Feeder::leadMs() takes only a value above 0 as a set lead.
        // Without the option o.leadMs is left alone, and the lead is worked out from the commands'
        // run times.
        if (ms < 1 || ms > Remote::MaxNoticeMs)
            return usage(QStringLiteral("--lead takes a duration from 1ms to 1h"));
        o.leadMs = int(ms);
    }
    o.maxBytes = parser.value(maxSize).toLongLong(&ok);
    // The upper limit is 256 * 1024 * 1024 = 268435456 bytes, the number the message names.
    if (!ok || o.maxBytes < 1024 || o.maxBytes > 256LL * 1024 * 1024)
        return usage(QStringLiteral("--max-size takes 1024 to 268435456 bytes"));
    o.caFile = parser.value(caFile);
    // Tested here so that a wrong path is a usage error before anything starts; the contents are
    // read later, when the Feeder is made.
    if (!o.caFile.isEmpty() && !QFileInfo(o.caFile).isReadable())
        return usage(QStringLiteral("--ca-file: cannot read %1").arg(o.caFile));
    o.mqttField = parser.value(mqttField);
    o.mqttPasswordFile = parser.value(mqttPasswordFile);
    o.publishEvents = parser.value(publishEvents);
    if (!o.publishEvents.isEmpty()) {
        QString error;
        if (parseMqttAddress(o.publishEvents, &error).host.isEmpty())
            return usage(QStringLiteral("--publish-events: ") + error);
    }
    o.once = parser.isSet(once);
    o.print = parser.isSet(print);
    // The two exclude each other because they end differently: --print writes to standard output
    // without a banner, while --once needs one to take the text.
    if (o.once && o.print)
        return usage(QStringLiteral("--once and --print go alone"));
    o.verbose = parser.isSet(verbose);
    // Set only here, after the last check, so no path that found a mistake reaches it.
    result.run = true;
    return result;
}

} // namespace Feed
