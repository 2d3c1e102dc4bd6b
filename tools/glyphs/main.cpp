// SPDX-License-Identifier: MIT
// vantrel-glyphs: writes a complete folder of glyph pictures for Vantrel, drawn from outline fonts
// or imported from bitmap fonts.

#include "cli/standardoptions.h"
#include "glyphs/charset.h"
#include "glyphs/contactsheet.h"
#include "glyphs/glyphplan.h"
#include "glyphs/glyphset.h"
#include "glyphs/glyphstyle.h"
#include "glyphs/manifest.h"
#include "glyphs/notices.h"
#include "glyphs/progress.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Turns a command line into a folder of glyph pictures, with an exit status that tells a usage
// mistake from a failed run. Main has readOptions check the arguments, recovers what an earlier
// run left, reads the folder's manifest, and resolves options and manifest into the set that is
// planned, written and summed up. StopSignals is in force just around the writing: its handler
// stores into caughtSignal, which the writer can ask for through GlyphFileOps and main asks again
// afterwards. The contact sheet and the closing summary come last, from the same plan.
enum ExitCode { Success = Cli::Done, Failure = Cli::Failed, UsageError = Cli::Usage };

void say(const QString &line)
{
    // The text is passed as an argument and not as the format, so a percent sign in a file name
    // prints as it stands.
    std::fprintf(stderr, "vantrel-glyphs: %s\n", qUtf8Printable(line));
}

void report(const QString &line)
{
    // Stdout carries the closing results, so they can be piped apart from the errors, notes and
    // warnings that say sends to stderr.
    std::printf("vantrel-glyphs: %s\n", qUtf8Printable(line));
}

// Drawing needs a GUI application for its fonts, but never a screen.
void runHeadlessUnlessAsked()
{
    // A platform the user has set is kept. This has to run before the QGuiApplication is
    // constructed, which reads the variable then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A GUI application started without a login session warns that it has no runtime folder, and text
// shaping about fonts without OpenType tables; this tool needs neither, and its stderr is for its
// own messages.
QtMessageHandler qtHandler = nullptr;
// Drops two known warnings and passes the rest to the handler that was in place before, which main
// keeps in qtHandler.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The type is tested along with the text, so the same words in a critical or fatal message
    // still get through.
    if (type == QtWarningMsg && message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set"))
        return;
    // Shaping a script without the font's OpenType tables works all the same.
    if (type == QtWarningMsg && message.contains(u"OpenType support missing"))
        return;
    qtHandler(type, context, message);
}

// Reads the command line into options; on a usage error says why and returns nothing.
std::optional<GlyphOptions> readOptions(QCommandLineParser &parser)
{
    GlyphOptions options;
    GlyphManifest &given = options.given;
    // The parser must have parsed the arguments by now; main sees to that before it calls
    // readOptions.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        say(positional.isEmpty() ? QStringLiteral("no OUTDIR given (see --help)")
                                 : QStringLiteral("only one OUTDIR can be given (see --help)"));
        return std::nullopt;
    }
    options.outDir = positional.front();
    options.force = parser.isSet(QStringLiteral("force"));
    // Empty when the option is missing, which main takes as no sheet wanted.
    options.sheet = parser.value(QStringLiteral("sheet"));

    // The parser fills in defaults, so a value alone cannot tell "--style led" from no --style at
    // all. The Given flags keep that difference for ResolveSet, which also gets the manifest's
    // look.
    options.styleGiven = parser.isSet(QStringLiteral("style"));
    given.style = parser.value(QStringLiteral("style"));
    // Whether the style goes with the fonts is not checked here: pixel passes even without
    // --import.
    if (given.style != u"led" && given.style != u"font" && given.style != u"pixel") {
        say(QStringLiteral("unknown style \"%1\": use led, font or pixel").arg(given.style));
        return std::nullopt;
    }

    // Parses one colour option and stores it only on success; otherwise it names the option and
    // the colours that would do, and returns false.
    const auto colour = [&](const QString &option, QColor *into) {
        const QString text = parser.value(option);
        if (const std::optional<QColor> parsed = ParseColour(text)) {
            *into = *parsed;
            return true;
        }
        say(QStringLiteral("bad colour \"%1\" for --%2: use %3 or #rrggbb")
                .arg(text, option, ColourPresetNames().join(QStringLiteral(", "))));
        return false;
    };
    options.colourGiven = parser.isSet(QStringLiteral("color"));
    options.backgroundGiven = parser.isSet(QStringLiteral("background"));
    // The first bad colour ends the test, so one run reports one of them. The defaults, amber and
    // #000000, go through the same parser.
    if (!colour(QStringLiteral("color"), &given.foreground) ||
        !colour(QStringLiteral("background"), &given.background))
        return std::nullopt;

    const QString sizeText = parser.value(QStringLiteral("size"));
    // The default 20x26 is parsed like a typed size, so given.size is filled in either way and
    // sizeGiven tells which it was.
    const std::optional<QSize> size = ParseGlyphSize(sizeText);
    if (!size) {
        say(QStringLiteral("bad size \"%1\" for --size: use WIDTHxHEIGHT, such as 20x26").arg(sizeText));
        return std::nullopt;
    }
    given.size = *size;
    options.sizeGiven = parser.isSet(QStringLiteral("size"));
    // Another size is allowed and merely warned about. The warning waits in options until main has
    // a plan, so a run that fails earlier does not show it.
    if (options.sizeGiven && *size != GlyphStyle::DefaultSize)
        options.warnings.append(
            QStringLiteral("the banner's cell is %1x%2: it cuts or pads pictures of %3x%4 to that")
                .arg(GlyphStyle::DefaultSize.width())
                .arg(GlyphStyle::DefaultSize.height())
                .arg(size->width())
                .arg(size->height()));

    // Either option counts as a choice of font: --bold alone sets fontGiven while the family stays
    // empty, which stands for the default.
    options.fontGiven = parser.isSet(QStringLiteral("font")) || parser.isSet(QStringLiteral("bold"));
    given.font = parser.value(QStringLiteral("font"));
    given.bold = parser.isSet(QStringLiteral("bold"));

    // The paths go into the manifest, and a later run may start from another working directory, so
    // they are made absolute here. Their order is kept, as the first font that has a character
    // gives its glyph.
    for (const QString &font : parser.values(QStringLiteral("import")))
        given.imports.append(QFileInfo(font).absoluteFilePath());
    options.importGiven = !given.imports.isEmpty();
    // Without the option given.scale stays 0. ParseGlyphScale refuses 0, so main can read a scale
    // above 0 as one the user gave.
    if (parser.isSet(QStringLiteral("scale"))) {
        const std::optional<int> scale = ParseGlyphScale(parser.value(QStringLiteral("scale")));
        if (!scale) {
            say(QStringLiteral("bad scale \"%1\" for --scale: use a whole number from 1 to %2")
                    .arg(parser.value(QStringLiteral("scale")))
                    .arg(LookLimits::Scale));
            return std::nullopt;
        }
        given.scale = *scale;
    }
    // Absolute for the same reason as the imported fonts: the manifest keeps these paths too.
    for (const QString &file : parser.values(QStringLiteral("licence-file")))
        given.licenceFiles.append(QFileInfo(file).absoluteFilePath());
    options.licenceGiven = !given.licenceFiles.isEmpty();

    // Several lists are one list; the characters a file uses are read later, as reading can fail.
    QStringList lists;
    // For example, "--chars latin1,ALL --chars U+20AC" sets allChars and leaves latin1 and U+20AC
    // in lists, which are then parsed as "latin1,U+20AC". The word all is taken out here, in any
    // case and with spaces around it.
    for (const QString &value : parser.values(QStringLiteral("chars"))) {
        for (const QString &item : value.split(u',')) {
            if (item.trimmed().compare(u"all", Qt::CaseInsensitive) == 0)
                given.allChars = true;
            else
                lists.append(item);
        }
    }
    options.charsGiven = parser.isSet(QStringLiteral("chars"));
    // With "--chars all" alone nothing is left to parse, and given.chars stays empty.
    if (!lists.isEmpty()) {
        QString error;
        QStringList warnings;
        const std::optional<QList<char32_t>> chars = ParseCharList(lists.join(u','), &error, &warnings);
        if (!chars) {
            say(error);
            return std::nullopt;
        }
        options.warnings.append(warnings);
        given.chars = *chars;
    }
    return options;
}

// A signal handler may portably write to this type and few others. Zero means no signal so far, as
// signal numbers start at 1.
volatile std::sig_atomic_t caughtSignal = 0;

// The handler is called through a C interface, hence the C linkage.
extern "C" void onStopSignal(int signal)
{
    // Storing the number is all that is done here: printing, allocating or removing files is not
    // allowed inside a signal handler.
    caughtSignal = signal;
}

// While a set is written, Ctrl-C, SIGTERM and SIGHUP stop the run between two files, so that it
// can take its half-built set away; each handler goes with its first use, so that a second signal
// ends the run at once (the next run clears what it left).
class StopSignals
{
public:
    // Installs the handler for the listed signals and keeps what was set before, for the
    // destructor to put back.
    StopSignals()
    {
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART is not among the flags, so a blocking system call that a signal lands in may
        // fail with EINTR instead of going on.
        action.sa_flags = SA_RESETHAND;
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            ::sigaction(Signals[i], &action, &m_before[i]);
    }
    // Puts the earlier actions back, also for a signal whose handler has already reset itself. The
    // number in caughtSignal stays, so caught() still answers after the object is gone.
    ~StopSignals()
    {
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            ::sigaction(Signals[i], &m_before[i], nullptr);
    }
    // A copy would put the earlier actions back when it died, while the first object still counted
    // on its handlers.
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    static bool caught() { return caughtSignal != 0; }
    // Ends the run as the signal would have, for whoever waits for it to know.
    [[noreturn]] static void endAsCaught()
    {
        const int signal = caughtSignal;
        // Death by a signal skips the flushing a normal exit does, so buffered output is written
        // out first.
        std::fflush(nullptr);
        // The action restored by the destructor need not be the default one; with SIG_DFL the
        // raise below ends the process.
        std::signal(signal, SIG_DFL);
        // A parent then sees a process killed by the signal. The exit below is reached only if
        // raise returns, as with a blocked signal; SIGINT, number 2, would then give status 130.
        std::raise(signal);
        ::_exit(128 + signal);
    }

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    // Goes by the same index as Signals: m_before[1] is the earlier action for SIGTERM.
    struct sigaction m_before[std::size(Signals)];
};

// A file that cannot be opened reads as empty, so a missing notices file counts as different from
// notices that have text.
QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "U+0100-U+017F, U+20AC", cut short past a line's worth.
QString namesOf(const QList<char32_t> &chars)
{
    constexpr int Shown = 12;
    QStringList ranges = CharRanges(chars).split(u',');
    // With 15 ranges, more is 3: the first 12 are kept and "and 3 more ranges" follows. With 12 or
    // fewer, more is zero or negative and the list stays whole.
    const qsizetype more = ranges.size() - Shown;
    if (more > 0) {
        ranges.resize(Shown);
        ranges.append(QStringLiteral("and %1 more ranges").arg(more));
    }
    return ranges.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char **argv)
{
    // Started first, so that the time in the summary includes starting Qt and reading fonts.
    QElapsedTimer clock;
    clock.start();
    // The application sees none of the options: Qt would take some of them as its own, --style
    // among them. The platform comes from QT_QPA_PLATFORM alone.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Qt keeps a reference to this count, so it has to live as long as app. At 1, Qt sees the
    // program's name and nothing after it.
    int appArgc = 1;

    runHeadlessUnlessAsked();
    // Installed before the application is constructed, as the runtime folder warning can come from
    // its start-up.
    qtHandler = qInstallMessageHandler(quietHandler);
    QGuiApplication app(appArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-glyphs"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));

    QCommandLineParser parser;
    // A word after a single dash is a long option: "-style" means --style, not a row of one-letter
    // options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Writes a complete folder of glyph pictures for the Vantrel banner: one uncompressed "
                       "24-bit BMP for each character it shows, drawn from outline fonts or imported from "
                       "bitmap fonts."));
    // Not Qt's help option: its --help-all lists Qt's own options, which this tool does not take.
    const Cli::StandardOptions standard(parser, QStringLiteral("vantrel-glyphs"),
                                        Cli::StandardOptions::Help::Own);
    // Options with a value name take a value; bold and force have none and are plain switches.
    // Style, color, background and size have defaults here, while a missing font, scale or sheet
    // reads as empty.
    parser.addOptions({
        {QStringLiteral("style"),
         QStringLiteral("led (a dot matrix, the default) or font; for imported fonts, led or pixel."),
         QStringLiteral("style"), QStringLiteral("led")},
        {QStringLiteral("color"),
         QStringLiteral("Colour of the characters: %1 or #rrggbb (default amber).")
             .arg(ColourPresetNames().join(QStringLiteral(", "))),
         QStringLiteral("color"), QStringLiteral("amber")},
        {QStringLiteral("background"),
         QStringLiteral("Background colour, a name as for --color or #rrggbb (default #000000)."),
         QStringLiteral("color"), QStringLiteral("#000000")},
        {QStringLiteral("font"),
         QStringLiteral("Font family of the font style (default: the system font), and the one the led style "
                        "samples the characters beyond its dot table from (default: DejaVu Sans)."),
         QStringLiteral("family")},
        {QStringLiteral("bold"), QStringLiteral("Bold characters in the font style.")},
        {QStringLiteral("import"),
         QStringLiteral("Draws the set from a bitmap font: BDF, PCF, OpenType bitmap (OTB), PSF console font "
                        "or GNU Unifont .hex, any of them gzipped. Given more than once, the first font that "
                        "has a character gives its glyph."),
         QStringLiteral("font-file")},
        {QStringLiteral("scale"),
         QStringLiteral("Each pixel of an imported font is this many pixels across (default: the largest at "
                        "which the font's characters fit)."),
         QStringLiteral("n")},
        {QStringLiteral("licence-file"),
         QStringLiteral("A file of the imported fonts' copyright and licence, written into OUTDIR beside the "
                        "notices the fonts carry."),
         QStringLiteral("file")},
        {QStringLiteral("chars"),
         QStringLiteral("Also draws these characters, each into a file named by its code point (U+00E9.bmp), "
                        "where the banner looks for a character without a file of its own: sets (%1), code "
                        "points (U+20AC) and ranges (U+0100-U+017F), separated by commas, or with --import "
                        "all, every character the fonts have. A character no font has is left out, with a "
                        "warning. Imported sets hold latin1 and symbols unless told otherwise.")
             .arg(CharSetNames().join(QStringLiteral(", "))),
         QStringLiteral("list")},
        {QStringLiteral("chars-from"),
         QStringLiteral("Also draws every character the text file uses that has no file of its own, the file "
                        "read as the banner reads it (UTF-8, else 8-bit)."),
         QStringLiteral("file")},
        {QStringLiteral("size"), QStringLiteral("Picture size in pixels (default 20x26, the banner's cell)."),
         QStringLiteral("WxH"), QStringLiteral("20x26")},
        {QStringLiteral("sheet"),
         QStringLiteral("Also writes a PNG picture of every glyph of the set with its character."),
         QStringLiteral("file.png")},
        {QStringLiteral("force"),
         QStringLiteral(
             "Redraw every glyph file OUTDIR already holds, in the look its manifest records unless "
             "told otherwise.")},
    });
    // This serves the help text; that exactly one folder is given is checked in readOptions.
    parser.addPositionalArgument(
        QStringLiteral("OUTDIR"),
        QStringLiteral("Folder to write the glyphs into; created when missing. A set already there gains the "
                       "files it lacks, in its own look."));

    // An answer ends the run before readOptions, so asking for it does not need an OUTDIR.
    if (const std::optional<Cli::Answer> early = standard.parse(arguments))
        return Cli::give(*early);

    const std::optional<GlyphOptions> options = readOptions(parser);
    if (!options)
        return UsageError;

    QString error;
    // A run that was killed may have left the set aside, half-built or both.
    if (!RecoverGlyphSet(options->outDir, &error)) {
        say(error);
        return Failure;
    }
    std::optional<GlyphManifest> manifest;
    // Looked at after the recovery, which can change what the folder holds. ReadManifest returns
    // nothing both for a folder without a manifest and for a damaged one; the error text tells
    // them apart.
    if (QFileInfo(options->outDir).isDir()) {
        manifest = ReadManifest(options->outDir, &error);
        // A damaged manifest cannot say how the set looks; --force draws it anew as told.
        if (!error.isEmpty() && !options->force) {
            say(error + QStringLiteral("; use --force to redraw the set as the options say"));
            return Failure;
        }
    }
    PlanFailure failure;
    std::optional<GlyphManifest> set = ResolveSet(*options, manifest, &failure);
    if (!set) {
        say(failure.reason);
        return failure.usage ? UsageError : Failure;
    }
    // Adds to the resolved set and comes before the planning, so these characters are planned like
    // those of --chars and recorded in the manifest.
    if (!ReadCharsFrom(parser.values(QStringLiteral("chars-from")), set->chars, &error)) {
        say(error);
        return Failure;
    }

    const bool imported = !set->imports.isEmpty();
    QStringList notes;
    // The second argument asks whether this command line gave a scale; it looks at options, since
    // the scale in set may come from the manifest.
    std::optional<GlyphPlan> plan = PlanGlyphSet(*set, options->given.scale > 0, &notes, &failure);
    // Said before the plan is tested, so the notes also appear when planning failed. The reason
    // may then be empty, and nothing is added to them.
    for (const QString &note : std::as_const(notes))
        say(note);
    if (!plan) {
        if (!failure.reason.isEmpty())
            say(failure.reason);
        return failure.usage ? UsageError : Failure;
    }
    for (const QString &warning : options->warnings + plan->warnings)
        say(QStringLiteral("warning: ") + warning);

    // A set with a manifest gains only what it lacks, unless told to redraw it all.
    QList<GlyphEntry> toWrite = plan->entries;
    // Without a manifest and without --force all entries stay in toWrite, and the writer may
    // answer WouldReplace.
    const bool adding = manifest && !options->force;
    if (adding) {
        const QDir dir(options->outDir);
        toWrite.removeIf([&](const GlyphEntry &entry) {
            // QFileInfo::exists follows links, so it is false for a link whose target is gone. The
            // second test makes such a link count as a file already there, and it is left alone.
            const QFileInfo file(dir.filePath(entry.fileName));
            return file.exists() || file.isSymLink();
        });
    }
    // A set that already holds all it is asked for is left as it is, a read-only one too.
    const bool unchanged =
        toWrite.isEmpty() && manifest && *manifest == *set &&
        (!imported || fileContents(QDir(options->outDir).filePath(FontNoticesFileName.toString())) ==
                          plan->notices.toUtf8());
    // The branch is also taken with nothing to draw, when the manifest or the notices differ from
    // what the folder holds.
    if (!unchanged) {
        Progress progress(toWrite.size());
        const auto draw = [&](char32_t c) {
            progress.step();
            return plan->draw(c);
        };
        // The notices and the manifest go into the new set before it takes the old one's place.
        const SetFinisher finish = [&](const QString &folder, QString *why) {
            return (!imported || WriteFontNotices(folder, plan->notices, why, options->outDir)) &&
                   WriteManifest(folder, *set, why, options->outDir);
        };
        GlyphFileOps ops;
        ops.interrupted = &StopSignals::caught;
        WriteResult result = WriteResult::Failed;
        {
            // Lives just for this inner block, so the earlier signal actions are back before the
            // result is handled and the sheet is drawn.
            const StopSignals stopSignals;
            result = WriteGlyphSet(options->outDir, toWrite, draw, options->force, &error, ops, finish);
            progress.finish();
        }
        // The writer has returned and its error has been said by the time the signal is raised
        // again; nothing after endAsCaught runs.
        if (result == WriteResult::Interrupted) {
            say(error);
            StopSignals::endAsCaught();
        }
        if (result == WriteResult::WouldReplace) {
            say(error + QStringLiteral("; use --force to replace them"));
            return Failure;
        }
        if (result == WriteResult::Failed) {
            say(error);
            return Failure;
        }
        // A signal can come too late to stop the writing. The set is then complete, but the run
        // still ends as the signal asks, without sheet or summary.
        if (StopSignals::caught()) {
            say(QStringLiteral("interrupted once the new set was in place in %1").arg(options->outDir));
            StopSignals::endAsCaught();
        }
    }
    QString sheetNote;
    if (!options->sheet.isEmpty()) {
        const std::optional<QStringList> pages =
            WriteContactSheet(options->sheet, plan->entries, options->outDir, &error);
        if (!pages) {
            say(error);
            return Failure;
        }
        // Three pages read as "sheet in" the first page's name "and 2 more pages".
        sheetNote = pages->size() == 1 ? QStringLiteral(", sheet in %1").arg(pages->front())
                                       : QStringLiteral(", sheet in %1 and %2 more pages")
                                             .arg(pages->front())
                                             .arg(pages->size() - 1);
    }

    // Counts toWrite and not the plan, so a set that lacked nothing reports 0 files written.
    QString summary = QStringLiteral("%1 files written, %2 characters missing")
                          .arg(toWrite.size())
                          .arg(plan->missing.size());
    if (!plan->tooLarge.isEmpty())
        summary += QStringLiteral(", %1 too large for the picture").arg(plan->tooLarge.size());
    // The clock counts milliseconds: 2345 becomes 2.3 s.
    report(summary + sheetNote + QStringLiteral(", %1 s").arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1));
    if (imported && !plan->missing.isEmpty())
        report(QStringLiteral("no font has %1").arg(namesOf(plan->missing)));
    // Characters that were too large are counted and named apart from the missing ones, with the
    // scale they did not fit at.
    if (!plan->tooLarge.isEmpty())
        report(QStringLiteral("too large for the picture at scale %1: %2")
                   .arg(set->scale)
                   .arg(namesOf(plan->tooLarge)));
    return Success;
}
