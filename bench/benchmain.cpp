// SPDX-License-Identifier: MIT
// vantrel-bench: how the banner holds up against its limits, each figure beside the reference it
// is held against, measured in the same run. Run by hand from the build folder:
//   build/bin/vantrel-bench                      everything, about ten minutes
//   build/bin/vantrel-bench --only 1,3           some parts
//   build/bin/vantrel-bench --only 6 --previous OTHER-BUILD   part 6 beside another build's window
//   build/bin/vantrel-bench --profile cross-long [--ticks N]   one step alone, for callgrind
//   build/bin/vantrel-bench --list-steps
// Works on the offscreen platform, and part 6 under xcb on the X server DISPLAY names or on an Xvfb
// it starts itself, with a temporary settings store, runtime folder and glyph folder:
// the user's own settings are never read or written, nor a banner the user runs reached. Exits 0
// when every goal is met, 1 when one is missed and 2 when it cannot run as asked, so that scripts
// can tell the three apart.

#include "bitmapfonts.h"
#include "common.h"
#include "display.h"
#include "feedcost.h"
#include "ledcost.h"
#include "ledencoders.h"
#include "processes.h"
#include "realtime.h"
#include "remotecost.h"
#include "settings/settings.h"
#include "smoothmotion.h"
#include "tickcost.h"
#include "webcost.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

constexpr int GoalsMissed = 1;
constexpr int CannotRun = 2;
constexpr int Parts = 12;

struct Options
{
    enum class Mode { Measure, Profile, ListSteps, Help };
    Mode mode = Mode::Measure;
    QString help;
    QList<int> parts; // empty: all of them
    QString step;
    int ticks = 2000;
    QString previous; // another build folder whose window part 6 runs beside this one's
};

// The options, or the one line that says what is wrong with them.
std::optional<Options> parseOptions(const QStringList &args, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures the banner against its goals, each figure beside a reference taken in the "
                       "same run.\nExit status: 0 every goal met, 1 some goal missed, 2 could not run."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption only(
        QStringLiteral("only"),
        QStringLiteral("Run only these parts: 1 tick cost, 2 real time, 3 idle cost, "
                       "4 start-up and memory, 5 remote control, 6 on a real display, 7 the feeder, "
                       "8 glyph sets from bitmap fonts, 9 smooth motion, 10 LED sign encoders, "
                       "11 LED signs on the banner, 12 the web server (e.g. 1,3)."),
        QStringLiteral("parts"));
    const QCommandLineOption profile(QStringLiteral("profile"),
                                     QStringLiteral("Run the ticks of one step alone, for a profiler."),
                                     QStringLiteral("step"));
    const QCommandLineOption ticks(QStringLiteral("ticks"),
                                   QStringLiteral("How many ticks --profile runs (default 2000)."),
                                   QStringLiteral("n"));
    const QCommandLineOption listSteps(QStringLiteral("list-steps"),
                                       QStringLiteral("List the steps --profile knows and exit."));
    const QCommandLineOption previous(
        QStringLiteral("previous"),
        QStringLiteral(
            "The display part also runs the window of this other build folder, in turns with this one's."),
        QStringLiteral("build folder"));
    parser.addOptions({help, only, profile, ticks, listSteps, previous});

    if (!parser.parse(args)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    Options options;
    if (parser.isSet(help)) {
        options.mode = Options::Mode::Help;
        options.help = parser.helpText();
        return options;
    }
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty()) {
        *error = QStringLiteral("Unexpected argument '%1'.").arg(stray.first());
        return std::nullopt;
    }

    if (parser.isSet(listSteps)) {
        if (parser.isSet(only) || parser.isSet(profile) || parser.isSet(ticks)) {
            *error = QStringLiteral("--list-steps goes alone.");
            return std::nullopt;
        }
        options.mode = Options::Mode::ListSteps;
        return options;
    }
    if (parser.isSet(profile)) {
        if (parser.isSet(only)) {
            *error = QStringLiteral("--profile runs one step alone; it does not go with --only.");
            return std::nullopt;
        }
        if (parser.values(profile).size() > 1 || parser.values(ticks).size() > 1) {
            *error = QStringLiteral("--profile and --ticks are given once.");
            return std::nullopt;
        }
        options.mode = Options::Mode::Profile;
        options.step = parser.value(profile);
        if (!bench::isStep(options.step)) {
            *error = QStringLiteral("No step '%1'; --list-steps lists them.").arg(options.step);
            return std::nullopt;
        }
        if (parser.isSet(ticks)) {
            bool ok = false;
            options.ticks = parser.value(ticks).toInt(&ok);
            if (!ok || options.ticks < 1) {
                *error = QStringLiteral("--ticks wants a whole number from 1 up, not '%1'.")
                             .arg(parser.value(ticks));
                return std::nullopt;
            }
        }
        return options;
    }
    if (parser.isSet(ticks)) {
        *error = QStringLiteral("--ticks goes with --profile.");
        return std::nullopt;
    }
    if (parser.isSet(previous)) {
        options.previous = QDir(parser.value(previous)).filePath(QStringLiteral("bin/vantrel-bench-form"));
        if (!QFileInfo(options.previous).isExecutable()) {
            *error = QStringLiteral("--previous: no %1.").arg(options.previous);
            return std::nullopt;
        }
    }
    // --only may be given more than once; the parts add up.
    for (const QString &value : parser.values(only)) {
        for (const QString &item : value.split(u',')) {
            bool ok = false;
            const int part = item.toInt(&ok);
            if (!ok || part < 1 || part > Parts) {
                *error = QStringLiteral("--only wants parts from 1 to %1 such as 1,3, not '%2'.")
                             .arg(Parts)
                             .arg(value);
                return std::nullopt;
            }
            options.parts.append(part);
        }
    }
    return options;
}

std::string besideMe(const char *name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name)).toStdString();
}

} // namespace

int main(int argc, char *argv[])
{
    const auto begin = std::chrono::steady_clock::now();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A runtime folder of our own, where the banners started here put their remote-control sockets:
    // none of them may take over, or hand its options to, a banner the user runs. This process
    // looks there as well, to reach them, from before Qt first asks for it.
    QTemporaryDir runtimeDir(QDir::tempPath() + QStringLiteral("/vantrel-bench-XXXXXX"));
    if (!runtimeDir.isValid() ||
        !QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "vantrel-bench: could not make a runtime folder\n");
        return CannotRun;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    QApplication app(argc, argv);
    QString error;
    const std::optional<Options> options = parseOptions(QCoreApplication::arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "vantrel-bench: %s\n", qPrintable(error));
        return CannotRun;
    }
    if (options->mode == Options::Mode::Help) {
        std::fputs(qPrintable(options->help), stdout);
        return 0;
    }
    if (options->mode == Options::Mode::ListSteps) {
        bench::listSteps();
        return 0;
    }

    // A settings store of our own, for the main window in this process and for the children.
    QTemporaryDir configDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDir.path());
    const bench::GlyphSet glyphs;
    if (!configDir.isValid() || !glyphs.isValid() || !Settings().setPicPath(glyphs.path())) {
        std::fprintf(stderr, "vantrel-bench: could not set up the glyph folder and settings\n");
        return CannotRun;
    }

    if (options->mode == Options::Mode::Profile) {
        if (!bench::profileStep(glyphs, options->step, options->ticks)) {
            std::fprintf(stderr, "vantrel-bench: no step %s (see --list-steps)\n", qPrintable(options->step));
            return CannotRun;
        }
        return 0;
    }

    auto wanted = [&options](int part) { return options->parts.isEmpty() || options->parts.contains(part); };

    bench::Probes probes;
    probes.form = besideMe("vantrel-bench-form");
    probes.previous = options->previous.toStdString();
    probes.minimal = besideMe("vantrel-bench-minimal");
    probes.program = besideMe("vantrel");
    probes.echo = besideMe("vantrel-bench-echo");
    probes.ctl = besideMe("vantrel-ctl");
    probes.feed = besideMe("vantrel-feed");
    probes.netref = besideMe("vantrel-bench-net");
    probes.env = {{"XDG_CONFIG_HOME", configDir.path().toStdString()},
                  {"XDG_RUNTIME_DIR", runtimeDir.path().toStdString()},
                  {"QT_QPA_PLATFORM", "offscreen"}};

    std::printf("vantrel-bench: %ld cores online, Qt %s, offscreen platform (part 6: xcb), %s build\n",
                sysconf(_SC_NPROCESSORS_ONLN), qVersion(), VANTREL_BUILD_TYPE);
    std::printf("glyphs: %d files of %lld bytes, %s\n\n", glyphs.fileCount(), glyphs.fileBytes(),
                qPrintable(glyphs.origin()));
    std::fflush(stdout);

    int missed = 0;
    if (wanted(1))
        missed += !bench::runTickCost(glyphs);
    if (wanted(2))
        missed += !bench::runRealTime();
    if (wanted(3))
        missed += !bench::runIdleCost(probes);
    if (wanted(4))
        missed += !bench::runStartUp(probes);
    if (wanted(5))
        missed += !bench::runRemoteCost(probes, glyphs);
    bool noDisplay = false;
    if (wanted(6))
        missed += !bench::runOnDisplay(probes, &noDisplay);
    if (wanted(7))
        missed += !bench::runFeedCost(probes, glyphs);
    if (wanted(8))
        missed += !bench::runBitmapFonts(probes);
    if (wanted(9))
        missed += !bench::runSmoothMotion(probes);
    if (wanted(10))
        missed += !bench::runLedEncoders();
    if (wanted(11))
        missed += !bench::runLedCost();
    if (wanted(12))
        missed += !bench::runWebCost(probes);

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%d goal group(s) missed; %.0f s in all.\n", missed, seconds);
    // Without an X server the display's goals are not measured: asked for alone, that is a run that
    // could not go as asked; within the whole benchmark, a group missed.
    if (noDisplay && options->parts == QList<int>{6})
        return CannotRun;
    return missed > 0 ? GoalsMissed : 0;
}
