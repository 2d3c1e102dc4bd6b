// SPDX-License-Identifier: MIT
#include "app/commandline.h"

#include "led/led.h"
#include "text/filenames.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

// Options Qt itself takes from a GUI program's command line: let them through to QApplication, and
// tell them with --help-all.
struct QtOption
{
    const char *name;
    const char *value; // nullptr for a flag
    const char *description;
};
// Each row serves twice: qtOptionsHelp prints it, and parseCommandLine registers it with the
// parser as a hidden option. A new row needs no change elsewhere.
constexpr QtOption QtOptions[] = {
    {"platform", "NAME", "The window system to use: xcb, wayland, offscreen, ..."},
    {"platformpluginpath", "PATH", "Where to look for window system plugins."},
    {"platformtheme", "NAME", "The desktop theme plugin."},
    {"plugin", "NAME", "An input plugin to load."},
    {"display", "DISPLAY", "The X display to use instead of $DISPLAY."},
    {"style", "NAME", "The widget style: Fusion, Windows, ..."},
    {"stylesheet", "FILE", "A Qt style sheet for the window."},
    {"qwindowgeometry", "GEOMETRY", "The window's first geometry, as X11's WIDTHxHEIGHT+X+Y."},
    {"qwindowtitle", "TITLE", "The window's first title."},
    {"qwindowicon", "FILE", "The window's icon."},
    {"session", "ID", "The session to restore."},
    {"reverse", nullptr, "Lay the window out right to left."},
    {"widgetcount", nullptr, "Print how many widgets were made and left at exit."},
    {"nograb", nullptr, "Never grab the mouse or the keyboard (X11)."},
    {"dograb", nullptr, "Grab even under a debugger (X11)."},
    {"sync", nullptr, "Talk to the X server synchronously, for debugging."},
};

// Qt's options, in the help's own layout.
QString qtOptionsHelp()
{
    QString help = QStringLiteral("\nQt's options, passed on to Qt:\n");
    for (const QtOption &option : QtOptions) {
        // With one dash, as Qt's own options are usually written; the table holds the bare name,
        // since QCommandLineOption takes names without dashes.
        QString names = QStringLiteral("  -%1").arg(QLatin1String(option.name));
        if (option.value)
            names += QStringLiteral(" <%1>").arg(QLatin1String(option.value));
        // Padding to 30 lines the descriptions up: "  -platform <NAME>" is 18 characters and gets
        // 12 spaces more. The longest row, -qwindowgeometry with its value, takes 29. A longer one
        // would not be cut, but would push its description out of line.
        help += names.leftJustified(30) + u' ' + QLatin1String(option.description) + u'\n';
    }
    return help;
}

// The raw string starts with a line break, which sets it off from what is printed before it, and
// ends without one; parseCommandLine adds the last.
const char Epilogue[] = R"(
Examples:
  vantrel --text "Doors open at /t" --speed 4 --start
  vantrel --file ~/ticker.txt --start --shrink --instance lobby
  vantrel-ctl --instance lobby wait-pass

The tokens /n, /d and /t in the text become a gap as wide as the row, the date and the time.
Starting vantrel with the name of an instance that is already running hands these options to
that banner instead and brings its window up.

Exit status: 0 when the window closes or the options were handed over; 1 when a handed-over
command failed or the banner cannot start (no display, no control socket of the user's own, its
name locked); 2 for a usage error.)";

CommandLine answer(const Cli::Answer &given)
{
    CommandLine result;
    // Assigns the base part alone. run stays false and options stay at their defaults, so a caller
    // that looks at run exits with the answer's code and output.
    static_cast<Cli::Answer &>(result) = given;
    return result;
}

CommandLine usageError(const QString &message)
{
    // Built from a fresh CommandLine, so options that parseCommandLine had already filled in
    // before it met the mistake do not reach the caller.
    return answer(Cli::usageError(QStringLiteral("vantrel"), message));
}

} // namespace

// Works in three stages: register the options, let standard.parse read the arguments, then check
// the values one option at a time. The first mistake found returns at once, in the order of the
// checks below and not in that of the command line. run turns true at the very end, so each
// earlier return means exit.
CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Single-dash long options too, as Qt's own (-platform xcb) are written.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Shows a line of text as a scrolling banner of bitmap glyphs."));
    const Cli::StandardOptions standard(parser, QStringLiteral("vantrel"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Show TEXT (the Text source)."),
                                  QStringLiteral("TEXT"));
    const QCommandLineOption file(
        QStringLiteral("file"),
        QStringLiteral("Show the text file PATH, read again every pass (the File source)."),
        QStringLiteral("PATH"));
    const QCommandLineOption speed(
        QStringLiteral("speed"),
        QStringLiteral("Speed 0 (slowest, 1000 ms a frame) to 6 (fastest, 1 ms); 3 is "
                       "300 ms, the default."),
        QStringLiteral("0-6"));
    const QCommandLineOption cells(
        QStringLiteral("cells"),
        QStringLiteral("Make the row N cells wide, 1 to 1000 (default 20), or as wide as its monitor "
                       "(a docked strip: its edge)."),
        QStringLiteral("N|fill"));
    const QCommandLineOption zoom(
        QStringLiteral("zoom"),
        QStringLiteral("Show the row N times its natural size, 1 to 8, every picture pixel sharp."),
        QStringLiteral("1-8"));
    const QCommandLineOption motion(
        QStringLiteral("motion"),
        QStringLiteral("Move the row a cell a frame (step, the default) or pixel by pixel as the "
                       "display shows frames (smooth), at the same apparent speed."),
        QStringLiteral("step|smooth"));
    const QCommandLineOption pixelsPerSecond(
        QStringLiteral("pixels-per-second"),
        QStringLiteral("Smooth motion's rate, 1 to 2000 pixels a second, in place of the speed's."),
        QStringLiteral("N"));
    const QCommandLineOption folder(
        QStringLiteral("picture-folder"),
        QStringLiteral("Draw from the glyphs in DIR for this run only; the stored "
                       "folder is neither read nor changed."),
        QStringLiteral("DIR"));
    const QCommandLineOption start(QStringLiteral("start"),
                                   QStringLiteral("Start the banner once the window shows."));
    const QCommandLineOption shrink(QStringLiteral("shrink"), QStringLiteral("Open as the compact strip."));
    const QCommandLineOption instance =
        Cli::instanceOption(QStringLiteral("Name this banner NAME for vantrel-ctl (default \"default\")."));
    const QCommandLineOption position(
        QStringLiteral("position"), QStringLiteral("Put the window's top-left corner at X,Y on the desktop."),
        QStringLiteral("X,Y"));
    const QCommandLineOption at(QStringLiteral("at"),
                                QStringLiteral("Put the window at PLACE of a monitor's work area: %1. With "
                                               "--dock: left, centre or right along the edge.")
                                    .arg(WindowGeometry::placeNames()),
                                QStringLiteral("PLACE"));
    const QCommandLineOption screen(QStringLiteral("screen"),
                                    QStringLiteral("The monitor for --at or --dock, by its number (1 is the "
                                                   "primary, the default) or its name."),
                                    QStringLiteral("N|NAME"));
    const QCommandLineOption dock(
        QStringLiteral("dock"),
        QStringLiteral("Dock the compact strip at the top or bottom edge of the monitor, "
                       "above other windows, keeping its space."),
        QStringLiteral("top|bottom"));
    const QCommandLineOption onTop(QStringLiteral("on-top"),
                                   QStringLiteral("Keep the window above other windows."));
    const QCommandLineOption dateFormat(
        QStringLiteral("date-format"),
        QStringLiteral(
            "Write /d as FORMAT says, in Qt's QDate format (d, dd, ddd, M, MM, MMM, yy, yyyy, ...) "
            "instead of month/day/year."),
        QStringLiteral("FORMAT"));
    const QCommandLineOption timeFormat(
        QStringLiteral("time-format"),
        QStringLiteral(
            "Write /t as FORMAT says, in Qt's QTime format (h, hh, H, HH, mm, ss, AP, ...) instead "
            "of h:mm AM/PM."),
        QStringLiteral("FORMAT"));
    const QCommandLineOption localeTokens(QStringLiteral("locale-tokens"),
                                          QStringLiteral("Write /d and /t in the desktop's short formats."));
    const QCommandLineOption led(
        QStringLiteral("led"),
        QStringLiteral("Send the row to the LED sign at URL as well: ddp://HOST, sacn://HOST?universe=N, "
                       "artnet://HOST?universe=N or wled://HOST, each with ?width=W&height=H and more "
                       "settings (see the manual). Give it again for more signs."),
        QStringLiteral("URL"));
    const QCommandLineOption ledGlyphs(
        QStringLiteral("led-glyphs"),
        QStringLiteral("Draw the LED signs from the glyphs in DIR (a set as high as the sign, such as a "
                       "5x7 one), by the same file names; without it, the banner's own, made as high as "
                       "the sign."),
        QStringLiteral("DIR"));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Say where each LED sign's frames go and when a failing one sends again."));
    const QCommandLineOption web(
        QStringLiteral("web"),
        QStringLiteral("Serve the banner's web page and API at PORT of 127.0.0.1, or of ADDRESS (0.0.0.0: "
                       "every network); prints its address with the token."),
        QStringLiteral("[ADDRESS:]PORT"));
    const QCommandLineOption webAllowPaths(
        QStringLiteral("web-allow-paths"),
        QStringLiteral("Let the web page and API name your files (file, picture-folder)."));
    const QCommandLineOption webNewToken(QStringLiteral("web-new-token"),
                                         QStringLiteral("Give the web server a new token, so that "
                                                        "addresses with the old one no longer open it."));
    // The parser knows an option by this list, not by the variable above. isSet and value, asked
    // about one left out here, warn and answer as if it had not been given.
    parser.addOptions({text,    file,  speed,         cells,      zoom,         motion, pixelsPerSecond,
                       folder,  start, shrink,        instance,   position,     at,     screen,
                       dock,    onTop, dateFormat,    timeFormat, localeTokens, led,    ledGlyphs,
                       verbose, web,   webAllowPaths, webNewToken});
    for (const QtOption &option : QtOptions) {
        QCommandLineOption passThrough(QString::fromLatin1(option.name));
        // A value name is what makes the parser take the next argument as the option's value.
        // Without it, the xcb of "-platform xcb" would be left over as a positional argument and
        // be refused below.
        if (option.value)
            passThrough.setValueName(QString::fromLatin1(option.value));
        // Kept out of the parser's own list of options, because qtOptionsHelp describes them in a
        // section of their own.
        passThrough.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(passThrough);
    }

    // This is where the arguments are read, so isSet, value and positionalArguments mean nothing
    // before it. An answer from it ends the run here, ahead of the checks below.
    if (const std::optional<Cli::Answer> early =
            standard.parse(arguments, QString::fromUtf8(Epilogue) + u'\n', qtOptionsHelp()))
        return answer(*early);
    CommandLine result;
    // Mostly text without its quotes: --text Doors open takes "Doors" as the text and leaves
    // "open", which is named in the message.
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument: ") +
                          parser.positionalArguments().constFirst());

    // A reference into result, so that what is filled in below is returned with it and needs no
    // copy at the end.
    Options &options = result.options;
    if (parser.isSet(text) && parser.isSet(file))
        return usageError(QStringLiteral("--text and --file cannot be used together"));
    if (parser.isSet(text))
        options.text = parser.value(text);
    if (parser.isSet(file)) {
        // By the system's own name, which may be no UTF-8 (text/filenames.h).
        const QString path = parser.value(file);
        // Asked before PathExists, which would be content with a folder: the user is told that the
        // path is of the wrong kind, not that it is missing.
        if (IsDirectory(path))
            return usageError(QStringLiteral("--file: %1 is a folder, not a text file").arg(path));
        if (!PathExists(path))
            return usageError(QStringLiteral("--file: no such file: ") + path);
        // Made absolute while the current folder is still that of this command: the path may go to
        // a banner that was started in another one. From /srv, signs/../ticker.txt becomes
        // /srv/ticker.txt.
        options.file = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    }
    // A whole number from low to high, or the one line that says what the option expected.
    QString mistake;
    // Gives the number, or nothing with the reason left in mistake, which the caller must return
    // before the next call can overwrite it.
    const auto wholeIn = [&](const QCommandLineOption &option, int low, int high) -> std::optional<int> {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        // ok has to be asked as well as the range: for "fast" toInt gives 0, which --speed would
        // accept as its slowest entry.
        if (ok && value >= low && value <= high)
            return value;
        // The user's text goes in last. Each arg call fills the lowest marker left in the whole
        // string, so a "%2" typed by the user and put in earlier would be filled as well.
        mistake = QStringLiteral("--%1: expected %2 to %3, not \"%4\"")
                      .arg(option.names().constFirst())
                      .arg(low)
                      .arg(high)
                      .arg(parser.value(option));
        return std::nullopt;
    };
    // Assigns and tests in one step. The test is whether the optional holds a number, not whether
    // the number is other than zero, so --speed 0 passes. An option that was not given is not
    // assigned and stays empty, which handOverRequests reads as nothing to change.
    if (parser.isSet(speed) && !(options.speed = wholeIn(speed, 0, Remote::SpeedCount - 1)))
        return usageError(mistake);
    if (parser.isSet(cells)) {
        const QString value = parser.value(cells);
        // Starts true for the word fill, which skips the conversion and the range check and keeps
        // FillCells as the count.
        bool ok = true;
        int count = Remote::FillCells;
        if (value != u"fill") {
            count = value.toInt(&ok);
            // The conversion's own result is kept in the test: "20" passes, while "0", "1001" and
            // "20x" are refused.
            ok = ok && count >= 1 && count <= Remote::MaxCells;
        }
        if (!ok)
            return usageError(QStringLiteral("--cells: expected 1 to %1 or fill, not \"%2\"")
                                  .arg(Remote::MaxCells)
                                  .arg(value));
        options.cells = count;
    }
    if (parser.isSet(motion)) {
        const QString value = parser.value(motion);
        if (value != u"step" && value != u"smooth")
            return usageError(QStringLiteral("--motion: expected step or smooth, not \"%1\"").arg(value));
        // Just two words get this far, so whatever is not smooth is step.
        options.motion = value == u"smooth" ? Remote::SmoothMotion : Remote::StepMotion;
    }
    if (parser.isSet(pixelsPerSecond) &&
        !(options.pixelsPerSecond = wholeIn(pixelsPerSecond, 1, Remote::MaxPixelsPerSecond)))
        return usageError(mistake);
    if (parser.isSet(zoom) && !(options.zoom = wholeIn(zoom, 1, Remote::MaxZoom)))
        return usageError(mistake);
    // A folder option names a folder that is there, taken as an absolute path.
    QString wrongFolder;
    // Works as wholeIn does, with its reason in wrongFolder. Shared by --picture-folder and
    // --led-glyphs, so both refuse a missing folder and both hold an absolute path that another
    // process can use.
    const auto folderOf = [&parser,
                           &wrongFolder](const QCommandLineOption &option) -> std::optional<QString> {
        const QString path = parser.value(option);
        if (IsDirectory(path))
            return QDir::cleanPath(QDir::current().absoluteFilePath(path));
        // Both values go in with one arg call, which does not look for markers in what it has put
        // in; a folder with "%1" in its name is shown as it is.
        wrongFolder = QStringLiteral("--%1: no such folder: %2").arg(option.names().constFirst(), path);
        return std::nullopt;
    };
    if (parser.isSet(folder) && !(options.pictureFolder = folderOf(folder)))
        return usageError(wrongFolder);
    options.start = parser.isSet(start);
    options.shrink = parser.isSet(shrink);
    options.onTop = parser.isSet(onTop);
    // An option that was not given reads as an empty string here, so empty stands for "no format
    // asked for".
    options.stamps = {parser.value(dateFormat), parser.value(timeFormat), parser.isSet(localeTokens)};
    // A format given as "" would look the same as one not given and be passed over in silence, so
    // it is refused. The array holds pointers because one loop serves both options and takes the
    // name for the message from the option itself.
    for (const QCommandLineOption *format : {&dateFormat, &timeFormat}) {
        if (parser.isSet(*format) && parser.value(*format).isEmpty())
            return usageError(QStringLiteral("--%1: needs a format").arg(format->names().constFirst()));
    }
    if (parser.isSet(position)) {
        const QStringList xy = parser.value(position).split(u',');
        bool okX = false;
        bool okY = false;
        // The flags start false, so a wrong number of parts fails without any conversion: "10" and
        // "10,20,30" are both refused. Spaces around a number are dropped, and a negative one is
        // taken, as a monitor left of the primary needs.
        const int x = xy.size() == 2 ? xy[0].trimmed().toInt(&okX) : 0;
        const int y = xy.size() == 2 ? xy[1].trimmed().toInt(&okY) : 0;
        if (!okX || !okY)
            return usageError(QStringLiteral("--position: expected X,Y in whole pixels, not \"%1\"")
                                  .arg(parser.value(position)));
        options.position = QPoint(x, y);
    }
    if (parser.isSet(at)) {
        options.at = WindowGeometry::placeFromName(parser.value(at));
        if (!options.at)
            return usageError(QStringLiteral("--at: expected %1, not \"%2\"")
                                  .arg(WindowGeometry::placeNames(), parser.value(at)));
    }
    if (parser.isSet(dock)) {
        options.dock = WindowGeometry::edgeFromName(parser.value(dock));
        if (!options.dock)
            return usageError(
                QStringLiteral("--dock: expected top or bottom, not \"%1\"").arg(parser.value(dock)));
    }
    if (parser.isSet(screen))
        options.screen = parser.value(screen);
    // Checked once all four are read, so the order in which they were typed does not matter. at
    // and screen count from a monitor, position from the desktop, and handOverRequests sends a
    // single request for the window's place.
    if (options.position && (options.at || options.dock || options.screen))
        return usageError(
            QStringLiteral("--position is a point on the whole desktop: it goes with none of --at, "
                           "--dock and --screen"));
    using WindowGeometry::Place;
    // With a dock, the place means a point along the edge, so a place that also names a height has
    // no meaning there. --dock top --at left passes.
    if (options.dock && options.at && *options.at != Place::Left && *options.at != Place::Centre &&
        *options.at != Place::Right)
        return usageError(QStringLiteral("--at with --dock: left, centre or right along the edge, not \"%1\"")
                              .arg(parser.value(at)));
    for (const QString &url : parser.values(led)) {
        // The variant holds either the parsed target or the message. The target serves as a check
        // and is dropped; what is kept is the URL, which is what a request carries.
        const std::variant<Led::Target, QString> target = Led::parseTarget(url);
        if (const QString *problem = std::get_if<QString>(&target))
            return usageError(QStringLiteral("--led: ") + *problem);
        // Compared as typed, in full, with the signs already taken from this command line.
        if (options.leds.contains(url))
            return usageError(QStringLiteral("--led: %1 is given twice").arg(url));
        options.leds.append(url);
    }
    if (parser.isSet(ledGlyphs)) {
        // Goes through a local because options.ledGlyphs is a plain string, in which empty already
        // means that no folder was given.
        const std::optional<QString> glyphs = folderOf(ledGlyphs);
        if (!glyphs)
            return usageError(wrongFolder);
        options.ledGlyphs = *glyphs;
    }
    options.verbose = parser.isSet(verbose);
    if (parser.isSet(web)) {
        // The address is the server's to judge, once it has the network; the port is plain.
        const QString value = parser.value(web);
        bool ok = false;
        const uint port = value.mid(value.lastIndexOf(u':') + 1).toUInt(&ok);
        if (!ok || port > 65535)
            return usageError(
                QStringLiteral("--web: expected [ADDRESS:]PORT, PORT 0 to 65535, not \"%1\"").arg(value));
        options.web = value;
    }
    options.webAllowPaths = parser.isSet(webAllowPaths);
    options.webNewToken = parser.isSet(webNewToken);
    QString instanceMistake;
    // Called whether or not --instance was given, since the banner needs a name in either case.
    const std::optional<QString> name = Cli::instanceName(parser, instance, &instanceMistake);
    if (!name)
        return usageError(instanceMistake);
    options.instance = *name;
    result.run = true;
    return result;
}

// Makes a request for what was given and none for the rest, so a running banner is not sent
// defaults in place of its own settings. verbose, webAllowPaths, webNewToken and instance add no
// request.
QList<Remote::Request> handOverRequests(const Options &options)
{
    using Remote::Command;
    QList<Remote::Request> requests;
    if (options.pictureFolder)
        // As the first launch takes it: for this run, whatever it holds.
        requests.append({.command = Command::PictureFolder, .path = *options.pictureFolder, .force = true});
    // Tests whether the option was given, not whether it has content: --text "" still sends a
    // request, with an empty text.
    if (options.text)
        requests.append({.command = Command::Text, .text = *options.text});
    if (options.file)
        requests.append({.command = Command::File, .path = *options.file});
    if (options.speed)
        requests.append({.command = Command::Speed, .speed = *options.speed});
    if (options.zoom)
        requests.append({.command = Command::Zoom, .zoom = *options.zoom});
    if (options.motion)
        requests.append({.command = Command::Motion, .motion = *options.motion});
    if (options.pixelsPerSecond)
        requests.append({.command = Command::PixelsPerSecond, .pixelsPerSecond = *options.pixelsPerSecond});
    if (options.cells)
        requests.append({.command = Command::Cells, .cells = *options.cells});
    if (options.shrink)
        requests.append({.command = Command::Shrink});
    // At most one of the three branches below runs, so the window gets one request for its place:
    // --dock top --at left --screen 2 makes a single Dock with edge top, along left and screen 2.
    Remote::Request place;
    place.screen = options.screen.value_or(QString());
    // Asked first, because --at beside --dock is no place of its own but says where along the
    // edge. In the branches after it, --at stands for itself.
    if (options.dock) {
        place.command = Command::Dock;
        place.edge = WindowGeometry::edgeName(*options.dock);
        place.along = options.at ? WindowGeometry::placeName(*options.at) : QString();
        requests.append(place);
    } else if (options.position) {
        place.command = Command::Move;
        place.point = *options.position;
        requests.append(place);
    } else if (options.at || options.screen) {
        place.command = Command::At;
        // --screen without --at still moves the window: to the centre of that monitor.
        place.place = WindowGeometry::placeName(options.at.value_or(WindowGeometry::Place::Centre));
        requests.append(place);
    }
    // The three settings travel together: with --date-format alone, the request carries an empty
    // time format and desktopFormats false.
    if (options.stamps != StampFormats{}) {
        Remote::Request stamps;
        stamps.command = Command::Stamps;
        stamps.dateFormat = options.stamps.date;
        stamps.timeFormat = options.stamps.time;
        stamps.desktopFormats = options.stamps.locale;
        requests.append(stamps);
    }
    // Without --on-top nothing is sent, rather than a request with false, which would ask a
    // running banner to give the setting up.
    if (options.onTop) {
        Remote::Request onTop;
        onTop.command = Command::OnTop;
        onTop.onTop = true;
        requests.append(onTop);
    }
    // One request for each sign, in the order given, all with the same glyph folder; the folder
    // travels with a sign and has no request of its own.
    for (const QString &url : options.leds) {
        Remote::Request led;
        led.command = Command::Led;
        led.ledAction = Remote::LedAdd;
        led.url = url;
        led.path = options.ledGlyphs;
        requests.append(led);
    }
    if (options.web) {
        Remote::Request web;
        web.command = Command::Web;
        web.webOn = true;
        web.listen = *options.web;
        requests.append(web);
    }
    // Comes after the settings, so that the banner starts with the new text, speed and size
    // already asked for.
    if (options.start)
        requests.append({.command = Command::Start});
    // Added whatever was given, so the list is not empty even for a bare vantrel, which then just
    // brings the window up.
    requests.append({.command = Command::Show});
    return requests;
}

// Sorts the list by when each request can run and keeps the order within each part. For
// --picture-folder, --text, --at and --start the list is PictureFolder, Text, At, Start, Show: the
// folder goes to pictureFolder, Text and At to beforeShow with placed set, Start to afterShow, and
// Show is dropped.
FirstLaunch firstLaunch(const QList<Remote::Request> &requests)
{
    using Remote::Command;
    FirstLaunch launch;
    for (const Remote::Request &request : requests) {
        switch (request.command) {
        case Command::PictureFolder:
            launch.pictureFolder = request.path;
            break;
        // Left out, because a first launch shows its window itself.
        case Command::Show:
            break;
        case Command::Start:
            launch.afterShow.append(request);
            break;
        case Command::Move:
        case Command::At:
        case Command::Dock:
            launch.placed = true;
            launch.beforeShow.append(request);
            break;
        // A command without a case of its own runs before the window shows. One that needs the
        // window on the screen must get a case beside Start.
        default:
            launch.beforeShow.append(request);
            break;
        }
    }
    return launch;
}
