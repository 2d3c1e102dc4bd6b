// SPDX-License-Identifier: MIT
#pragma once

#include "cli/standardoptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// What vantrel-feed was asked to do, or why it must exit at once.
namespace Feed {

struct SourceConfig
{
    enum class Kind { Http, File, Command, Mqtt };
    Kind kind = Kind::Http;
    QString address; // the URL, the file's absolute path or the command, as given
};

// Where an MQTT client connects, from mqtt://[user@]host[:port]/topic or mqtts://...
struct MqttAddress
{
    QString host;
    int port = 1883;
    bool tls = false;
    QString user;
    QString topic; // for a source, what it subscribes to; for events, the prefix of what it sends
};

// Parses an MQTT address; an empty host and a reason in error when it is none. A password in it
// is refused: it would be on the command line, where any user can read it.
MqttAddress parseMqttAddress(const QString &url, QString *error);

struct Options
{
    QString instance;
    QList<SourceConfig> sources; // the positional ones first, in order, then each --command
    int items = 5;
    bool withSummary = false;
    QString separator;
    QString staleMark;
    qint64 everyMs = 10 * 60 * 1000;
    int timeoutMs = 30'000;
    int leadMs = 0; // 0: as long as the commands' last run took, and half again
    qint64 maxBytes = 4 * 1024 * 1024;
    QString caFile;
    QString mqttField;
    QString mqttPasswordFile;
    QString publishEvents; // an MQTT address, empty for none
    bool once = false;
    bool print = false;
    bool verbose = false;
};

// Exit codes, for scripts.
enum Exit { Done = Cli::Done, Failed = Cli::Failed, Usage = Cli::Usage, NoBanner = Cli::NoBanner };

struct ParsedCommandLine : Cli::Answer
{
    Options options;
    bool run = false; // false: print output and/or error and exit with exitCode
};

// Parses vantrel-feed's arguments (the first is the program itself). Needs a QCoreApplication.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

// "10m", "30s", "1500ms", "2h" or plain seconds; -1 when it reads as none.
qint64 parseDuration(const QString &text);

// A source as the feeder names it in its messages.
QString sourceName(const SourceConfig &source);

} // namespace Feed
