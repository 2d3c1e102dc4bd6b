// SPDX-License-Identifier: MIT
#include "bitmapfonts.h"

#include "common.h"
#include "probe.h"
#include "processes.h"
#include "settings/settings.h"
#include "tickcost.h"
#include "ui/dialogs/frmpicpath.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace bench {
namespace {

// Times a bulk glyph import against a bare file-writing loop, then checks that drawing from the
// huge folder it leaves costs about as much as drawing from the small default one. runBitmapFonts
// drives the steps: importSpeed moves its last import into a folder the caller keeps, the default
// glyphs are copied over it and into a second, small folder, and bannerOnBigFolder measures ticks,
// start-ups and the chooser on both. The order matters, since later steps read folders that
// earlier ones fill. Each step prints its own figures. A missing font or tool counts as a missed
// goal.
constexpr int ImportRuns = 3;
constexpr double ImportGoal = 1.5;
constexpr int StartUpRuns = 15;
constexpr double SameCostGoal = 1.05;
// Past about a tenth of a second a wait shows.
constexpr double ChooserGoalMs = 100;

const QStringList UnifontPaths{QStringLiteral("/usr/share/unifont/unifont.hex"),
                               QStringLiteral("/usr/share/unifont/unifont.hex.gz")};

QString glyphTool()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vantrel-glyphs"));
}

double msSince(long long startNs)
{
    return double(probe::steadyNowNs() - startNs) / 1e6;
}

// One import of all of the font into out, as a user runs it; its milliseconds, or -1.
double importOnce(const QString &font, const QString &out, const Child::Environment &env)
{
    Child tool;
    if (!tool.start(glyphTool().toStdString(),
                    {"--import", font.toStdString(), "--chars", "all", "--style", "pixel", out.toStdString()},
                    env))
        return -1;
    // The time starts just before the process is created, so the tool's own start-up is part of
    // it. finish kills the tool after 300,000 ms, that is five minutes, and returns -1, so a hang
    // ends as a failure. It looks for the exit every 2 ms, so the figure may run about that much
    // late.
    const int status = tool.finish(300'000);
    const double ms = msSince(tool.startedNs());
    return status == 0 ? ms : -1;
}

// The reference: the same files, as many and of the same size, written by a plain loop of
// open, write and close. Its milliseconds, or -1.
double plainLoopOnce(const QStringList &names, const QByteArray &bytes, const QString &out)
{
    if (!QDir().mkpath(out))
        return -1;
    const long long t0 = probe::steadyNowNs();
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(out + u'/' + name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
            return -1;
        ::close(fd);
    }
    return msSince(t0);
}

// Copies the glyph files of from into to, replacing those there.
bool copyGlyphs(const QString &from, const QString &to)
{
    const QStringList names = QDir(from).entryList({QStringLiteral("*.bmp")}, QDir::Files);
    for (const QString &name : names) {
        // QFile::copy refuses to overwrite, so an older file has to go first; whether there was
        // one does not matter.
        QFile::remove(to + u'/' + name);
        if (!QFile::copy(from + u'/' + name, to + u'/' + name))
            return false;
    }
    // A source folder without glyph files is a failure, so the caller does not go on to measure
    // with nothing copied.
    return !names.isEmpty();
}

// A settings store of its own whose picture folder is folder, for a child to start with.
bool storeFor(const QTemporaryDir &store, const QString &folder, const Child::Environment &env)
{
    // setPath is process-wide and counts for QSettings objects made after it, so the Settings
    // object is created between the two calls. Its result is held until the second call has put
    // this process back on the store named in env, which therefore happens on failure too. env
    // must hold XDG_CONFIG_HOME, because at() throws without it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    const bool stored = Settings().setPicPath(folder + u'/');
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(env.at("XDG_CONFIG_HOME")));
    return stored;
}

// The chooser as the program opens it, in the working folder, until its first frame is painted;
// then its folder list opening the folder anew, as a double-click does, until painted again.
struct ChooserTimes
{
    double shownMs = 0;
    double reopenMs = 0;
};

// Raises painted when a paint event is on its way to the watched widget, and returns false so that
// the event still gets there. The caller looks at the flag only after processEvents returns, when
// the drawing is done, so the drawing is part of the time.
class PaintWatcher : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

ChooserTimes openChooser(const QString &folder)
{
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder);
    Settings settings;
    ChooserTimes times;
    PaintWatcher watcher;
    const auto untilPainted = [&watcher] {
        // Cleared here so that a paint from an earlier step is not taken for the one awaited. The
        // loop gives up after 1000 rounds, so a window that is never painted cannot hang the
        // benchmark.
        watcher.painted = false;
        for (int i = 0; i < 1000 && !watcher.painted; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // Started before the constructor, so building the dialog counts as well as showing it.
    long long t0 = probe::steadyNowNs();
    {
        frmPicPath chooser([](const QString &) {}, settings, nullptr);
        chooser.Dir1->viewport()->installEventFilter(&watcher);
        chooser.show();
        untilPainted();
        times.shownMs = msSince(t0);
        // Going to the parent first makes the next setPath a real change of folder. The parent's
        // own repaint is waited for and left out, as the clock starts again after it.
        chooser.Dir1->setPath(QFileInfo(folder).path());
        untilPainted();
        t0 = probe::steadyNowNs();
        chooser.Dir1->setPath(folder);
        untilPainted();
        times.reopenMs = msSince(t0);
    }
    QDir::setCurrent(before);
    return times;
}

bool importSpeed(const QString &font, const Child::Environment &env, QTemporaryDir &kept, int *files)
{
    std::printf(
        "   Importing all of %s (--chars all --style pixel) as a user runs it, against a plain loop\n"
        "   writing as many files of the same size; median of %d runs each, in turns, after one each.\n",
        qPrintable(font), ImportRuns);
    std::fflush(stdout);
    std::vector<double> tool, loop;
    QStringList names;
    QByteArray bytes;
    // Runs 0 to 3 make four rounds, and round 0 is not recorded, which leaves three times on each
    // side. Each round has a fresh temporary folder that is deleted when the round ends, so both
    // sides create their files anew instead of overwriting.
    for (int run = 0; run <= ImportRuns; ++run) {
        QTemporaryDir work;
        const QString out = work.filePath(QStringLiteral("set"));
        const double toolMs = importOnce(font, out, env);
        if (toolMs < 0) {
            std::printf("   The import failed.\n");
            return false;
        }
        // Read once, from the first import: the loop then writes the same names, with the bytes of
        // space.bmp in each. If that file cannot be opened, bytes stays empty and the check below
        // reports a failure instead of accepting the time of empty files.
        if (names.isEmpty()) {
            names = QDir(out).entryList({QStringLiteral("*.bmp")}, QDir::Files);
            QFile blank(out + QStringLiteral("/space.bmp"));
            bytes = blank.open(QIODevice::ReadOnly) ? blank.readAll() : QByteArray();
        }
        const double loopMs = plainLoopOnce(names, bytes, work.filePath(QStringLiteral("loop")));
        if (loopMs < 0 || bytes.isEmpty()) {
            std::printf("   The plain loop failed.\n");
            return false;
        }
        // The first run of each warms the caches; the last import is kept for the banner's turn.
        if (run > 0) {
            tool.push_back(toolMs);
            loop.push_back(loopMs);
        }
        // Has to happen before work goes out of scope and deletes the import. Both folders lie in
        // the system's temporary folder, so the move is a rename and copies no file.
        if (run == ImportRuns && !QDir().rename(out, kept.filePath(QStringLiteral("set"))))
            return false;
    }
    *files = int(names.size());
    // An import of 900 ms against a loop of 600 ms gives 1.5, which still meets the goal.
    const double ratio = median(tool) / median(loop);
    std::printf("   %-34s %10s %10s %8s   %s\n", "", "import", "loop", "ratio", "goal");
    std::printf("   %-34s %7.0f ms %7.0f ms %7.2fx   <= %.1fx  %s\n",
                format("%d files of %lld bytes", *files, static_cast<long long>(bytes.size())).c_str(),
                median(tool), median(loop), ratio, ImportGoal, verdict(ratio <= ImportGoal));
    std::printf("   (ranges: import %.0f-%.0f ms, loop %.0f-%.0f ms)\n",
                *std::min_element(tool.begin(), tool.end()), *std::max_element(tool.begin(), tool.end()),
                *std::min_element(loop.begin(), loop.end()), *std::max_element(loop.begin(), loop.end()));
    std::fflush(stdout);
    return ratio <= ImportGoal;
}

bool bannerOnBigFolder(const Probes &probes, const QString &small, const QString &big, int files)
{
    std::printf(
        "   The banner on that folder (%d files, the default set's copied over it, so the same glyphs\n"
        "   show) against the default set (%d files):\n",
        files, int(QDir(small).entryList({QStringLiteral("*.bmp")}, QDir::Files).size()));
    std::fflush(stdout);
    bool met = true;

    // Ticks, in turns on the two folders. Twelve ratios each a little noisy have a worst that is
    // noisier still: the goal is held against their geometric mean, the worst shown beside it.
    double worst = 0;
    // Logarithms are summed because the exponential of their mean is the geometric mean: two steps
    // at 1.10 and 0.95 give the square root of 1.045, about 1.02, within the goal though the worst
    // step is above it.
    double logSum = 0;
    int steps = 0;
    const char *worstLabel = "";
    std::printf("   %-26s %14s %14s %8s\n", "tick of step", "default (us)", "large (us)", "ratio");
    for (const FolderTicks &t : compareFolderTicks(small + u'/', big + u'/')) {
        const double ratio = t.firstUs > 0 ? t.secondUs / t.firstUs : 0;
        if (ratio > worst) {
            worst = ratio;
            worstLabel = t.label;
        }
        // The floor keeps the sum finite, as the logarithm of a zero ratio would be minus
        // infinity.
        logSum += std::log(std::max(ratio, 1e-9));
        ++steps;
        std::printf("   %-26s %14.1f %14.1f %7.2fx\n", t.label, t.firstUs, t.secondUs, ratio);
    }
    const double mean = steps > 0 ? std::exp(logSum / steps) : 0;
    // mean is 0 when no step was compared, and that must not pass as a met goal.
    met = met && mean > 0 && mean <= SameCostGoal;
    std::printf("   ticks: %.3fx on the large folder over all steps (worst %s, %.2fx); goal <= %.2fx  %s\n",
                mean, worstLabel, worst, SameCostGoal, verdict(mean > 0 && mean <= SameCostGoal));
    std::fflush(stdout);

    // Start-up to the first frame, in turns, each with a settings store naming its folder.
    QTemporaryDir smallStore, bigStore;
    if (!storeFor(smallStore, small, probes.env) || !storeFor(bigStore, big, probes.env)) {
        std::printf("   The settings stores could not be written.\n");
        return false;
    }
    // The two copies differ in the settings store alone, so the folder is the one thing that
    // changes between the sides.
    Child::Environment smallEnv = probes.env;
    Child::Environment bigEnv = probes.env;
    smallEnv["XDG_CONFIG_HOME"] = smallStore.path().toStdString();
    bigEnv["XDG_CONFIG_HOME"] = bigStore.path().toStdString();
    // One start on each side goes unrecorded, so that neither side's first measured start is its
    // cold one.
    startOnce(probes.form, {}, smallEnv);
    startOnce(probes.form, {}, bigEnv);
    std::vector<double> smallMs, bigMs;
    std::vector<StartUpRun> smallRuns, bigRuns;
    const auto startOn = [&](const Child::Environment &env, std::vector<double> &into,
                             std::vector<StartUpRun> &runs) {
        // A failed start adds nothing, so the sizes checked after the rounds show whether one is
        // missing.
        if (const auto run = startOnce(probes.form, {}, env)) {
            into.push_back(run->shownMs);
            runs.push_back(*run);
        }
    };
    // Which goes first changes every round, so neither always starts on the other's heels.
    for (int i = 0; i < StartUpRuns; ++i) {
        if (i % 2 == 0) {
            startOn(smallEnv, smallMs, smallRuns);
            startOn(bigEnv, bigMs, bigRuns);
        } else {
            startOn(bigEnv, bigMs, bigRuns);
            startOn(smallEnv, smallMs, smallRuns);
        }
    }
    if (smallMs.size() != StartUpRuns || bigMs.size() != StartUpRuns) {
        std::printf("   Some start-ups failed.\n");
        return false;
    }
    const double startRatio = median(bigMs) / median(smallMs);
    met = met && startRatio <= SameCostGoal;
    std::printf("   start-up to the first frame: %.1f ms on the default set, %.1f ms on the large folder, "
                "%.2fx; goal <= %.2fx  %s\n",
                median(smallMs), median(bigMs), startRatio, SameCostGoal,
                verdict(startRatio <= SameCostGoal));
    std::printf(
        "     where it goes (medians): default set: %s\n                              large folder: %s\n",
        stageMedians(smallRuns).c_str(), stageMedians(bigRuns).c_str());

    // The chooser, opened in each folder; the worst of three runs.
    ChooserTimes smallChooser, bigChooser;
    for (int i = 0; i < 3; ++i) {
        const ChooserTimes s = openChooser(small);
        const ChooserTimes b = openChooser(big);
        // Each figure keeps its own worst, so the two may come from different runs: 40 / 70 ms and
        // then 55 / 60 ms give 55 / 70 ms.
        smallChooser = {std::max(smallChooser.shownMs, s.shownMs),
                        std::max(smallChooser.reopenMs, s.reopenMs)};
        bigChooser = {std::max(bigChooser.shownMs, b.shownMs), std::max(bigChooser.reopenMs, b.reopenMs)};
    }
    const bool chooserMet = bigChooser.shownMs <= ChooserGoalMs && bigChooser.reopenMs <= ChooserGoalMs;
    met = met && chooserMet;
    std::printf(
        "   picture folder chooser, shown in the folder / opening it from its parent (worst of 3): default "
        "set "
        "%.1f / %.1f ms, large folder %.1f / %.1f ms; goal <= %.0f ms  %s\n",
        smallChooser.shownMs, smallChooser.reopenMs, bigChooser.shownMs, bigChooser.reopenMs, ChooserGoalMs,
        verdict(chooserMet));
    std::fflush(stdout);
    return met;
}

} // namespace

bool runBitmapFonts(const Probes &probes)
{
    std::printf("8. Glyph sets from bitmap fonts.\n");
    const auto font = std::find_if(UnifontPaths.begin(), UnifontPaths.end(),
                                   [](const QString &path) { return QFileInfo::exists(path); });
    if (font == UnifontPaths.end() || !QFileInfo(glyphTool()).isExecutable()) {
        std::printf("   Not measured: GNU Unifont (Debian's unifont) or vantrel-glyphs is missing.\n\n");
        return false;
    }
#ifdef VANTREL_DEFAULT_GLYPHS
    const QString defaultSet = QStringLiteral(VANTREL_DEFAULT_GLYPHS);
#else
    const QString defaultSet;
#endif
    QTemporaryDir kept, small;
    int files = 0;
    bool met = importSpeed(*font, probes.env, kept, &files);
    const QString big = kept.filePath(QStringLiteral("set"));
    // Files of the same names are replaced and the other imported ones stay, which is what keeps
    // the folder large.
    if (!copyGlyphs(defaultSet, small.path()) || !copyGlyphs(defaultSet, big)) {
        std::printf("   Not measured further: the default set the build draws is missing.\n\n");
        return false;
    }
    files = int(QDir(big).entryList({QStringLiteral("*.bmp")}, QDir::Files).size());
    // The folders just written go to disk first, so that their writing back does not fall on
    // whichever measurement comes next.
    ::sync();
    // The call stands first so that the banner is measured even when the import missed its goal;
    // with met first, && would skip it.
    met = bannerOnBigFolder(probes, small.path(), big, files) && met;
    std::printf(
        "   Verdict: %s. Goals: the import at most %.1fx the plain loop; on the large folder the tick and "
        "the start-up within %.0f %% of the default set's, the chooser within %.0f ms.\n\n",
        verdict(met), ImportGoal, (SameCostGoal - 1) * 100, ChooserGoalMs);
    std::fflush(stdout);
    return met;
}

} // namespace bench
