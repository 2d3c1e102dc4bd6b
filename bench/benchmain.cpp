// vantrel-bench: how the banner holds up against its limits, each figure beside the reference it
// is held against, measured in the same run. Run by hand from the build folder:
//   build/bin/vantrel-bench                      everything, well under two minutes
//   build/bin/vantrel-bench --only 1,3           some parts
//   build/bin/vantrel-bench --profile cross-long [--ticks N]   one step alone, for callgrind
//   build/bin/vantrel-bench --list-steps
// Works on the offscreen platform with a temporary settings store and glyph folder; the user's
// own settings are never read or written.

#include "common.h"
#include "processes.h"
#include "realtime.h"
#include "settings/settings.h"
#include "tickcost.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

std::string besideMe(const char *name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name)).toStdString();
}

} // namespace

int main(int argc, char *argv[])
{
    const auto begin = std::chrono::steady_clock::now();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::printf("usage: vantrel-bench [--only 1,2,3,4] [--profile STEP [--ticks N]] [--list-steps]\n");
        return 0;
    }
    if (args.contains(QStringLiteral("--list-steps"))) {
        bench::listSteps();
        return 0;
    }

    // A settings store of our own, for the main window in this process and for the children.
    QTemporaryDir configDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDir.path());
    const bench::GlyphSet glyphs;
    if (!configDir.isValid() || !glyphs.isValid() || !Settings().setPicPath(glyphs.path())) {
        std::fprintf(stderr, "vantrel-bench: could not set up the glyph folder and settings\n");
        return 2;
    }

    if (const QString step = bench::optionValue(args, QStringLiteral("--profile")); !step.isEmpty()) {
        const int ticks = bench::optionValue(args, QStringLiteral("--ticks"), QStringLiteral("2000")).toInt();
        if (!bench::profileStep(glyphs, step, ticks)) {
            std::fprintf(stderr, "vantrel-bench: no step %s (see --list-steps)\n", qPrintable(step));
            return 2;
        }
        return 0;
    }

    const QStringList only =
        bench::optionValue(args, QStringLiteral("--only")).split(u',', Qt::SkipEmptyParts);
    auto wanted = [&only](int part) { return only.isEmpty() || only.contains(QString::number(part)); };

    bench::Probes probes;
    probes.form = besideMe("vantrel-bench-form");
    probes.minimal = besideMe("vantrel-bench-minimal");
    probes.program = besideMe("vantrel");
    probes.env = {{"XDG_CONFIG_HOME", configDir.path().toStdString()}, {"QT_QPA_PLATFORM", "offscreen"}};

    std::printf("vantrel-bench: %ld cores online, Qt %s, offscreen platform, %s build\n",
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

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%d goal group(s) missed; %.0f s in all.\n", missed, seconds);
    return 0;
}
