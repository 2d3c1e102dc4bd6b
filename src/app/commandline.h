// SPDX-License-Identifier: MIT
#pragma once

#include "cli/standardoptions.h"
#include "remote/instance.h"
#include "remote/protocol.h"
#include "text/preparetext.h"
#include "ui/geometry/windowgeometry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What vantrel was asked to do on its command line.
struct Options
{
    std::optional<QString> text;          // the typed text, with the Text source
    std::optional<QString> file;          // a text file (absolute), with the File source
    std::optional<int> speed;             // an entry of the speed list, 0 to 6
    std::optional<int> cells;             // the row's cells, 1 to 1,000, or Remote::FillCells
    std::optional<int> zoom;              // the row's zoom, 1 to 8
    std::optional<int> motion;            // Remote::StepMotion or Remote::SmoothMotion
    std::optional<int> pixelsPerSecond;   // smooth motion's, 1 to 2,000
    std::optional<QString> pictureFolder; // a picture folder (absolute) for this run only
    bool start = false;
    bool shrink = false;
    // Where the window stands; all unset: centred, as always.
    std::optional<QPoint> position; // the frame's top-left on the desktop
    std::optional<WindowGeometry::Place> at;
    std::optional<QString> screen; // a monitor's number or name, checked once there is a display
    std::optional<WindowGeometry::Edge> dock;
    bool onTop = false;
    StampFormats stamps; // how /d and /t are written
    QStringList leds;    // LED signs' URLs, each checked
    QString ledGlyphs;   // the glyphs (an absolute folder) the signs draw from; empty: the banner's
    bool verbose = false;
    std::optional<QString> web; // the web server's [ADDRESS:]PORT
    bool webAllowPaths = false; // the web may name the user's files (file, picture-folder)
    bool webNewToken = false;   // the web server starts with a new token
    QString instance = QString::fromUtf16(Remote::DefaultInstance);

    bool operator==(const Options &) const = default;
};

struct CommandLine : Cli::Answer
{
    // Run the program with options, or exit at once with exitCode after printing output (on
    // standard output) or error (one line on standard error).
    bool run = false;
    Options options;
};

// Parses the program's arguments (the first is the program itself). Needs a QCoreApplication
// for the help text; never a display.
CommandLine parseCommandLine(const QStringList &arguments);

// The requests that hand options to a banner of the same instance that is already running, in
// the order they apply; the last brings its window up. A first launch runs the same ones itself.
QList<Remote::Request> handOverRequests(const Options &options);

// The requests of the command line as the first launch of a banner runs them: what the banner
// does is the same as when they are handed over to one that runs; only when differs.
struct FirstLaunch
{
    // Read by Form1::Load in place of the stored folder, which is then neither read nor changed.
    std::optional<QString> pictureFolder;
    // Through the banner's remote control after Load, in order, before the window first shows.
    QList<Remote::Request> beforeShow;
    // Once the window shows, which is the Show the requests end with: its Start.
    QList<Remote::Request> afterShow;
    // Whether a request puts the window somewhere; if none does, it opens centred beside the
    // windows of the user's other banners.
    bool placed = false;
};
FirstLaunch firstLaunch(const QList<Remote::Request> &requests);
