// SPDX-License-Identifier: MIT
// vantrel-glyphs: writes a complete folder of glyph pictures for Vantrel, drawn from outline fonts
// or imported from bitmap fonts.

#include "cli/standardoptions.h"
#include "glyphs/charset.h"
#include "glyphs/contactsheet.h"
#include "glyphs/glyphset.h"
#include "glyphs/glyphstyle.h"
#include "glyphs/importedset.h"
#include "glyphs/manifest.h"
#include "glyphs/notices.h"
#include "glyphs/progress.h"
#include "text/decode.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QSet>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

enum ExitCode { Success = Cli::Done, Failure = Cli::Failed, UsageError = Cli::Usage };

void say(const QString &line)
{
    std::fprintf(stderr, "vantrel-glyphs: %s\n", qUtf8Printable(line));
}

void report(const QString &line)
{
    std::printf("vantrel-glyphs: %s\n", qUtf8Printable(line));
}

// Drawing needs a GUI application for its fonts, but never a screen.
void runHeadlessUnlessAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A GUI application started without a login session warns that it has no runtime folder, and text
// shaping about fonts without OpenType tables; this tool needs neither, and its stderr is for its
// own messages.
QtMessageHandler qtHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set"))
        return;
    // Shaping a script without the font's OpenType tables works all the same.
    if (type == QtWarningMsg && message.contains(u"OpenType support missing"))
        return;
    qtHandler(type, context, message);
}

// What the command line asked for. The look options it did not give come from the set's manifest,
// or else from their defaults.
struct Options
{
    GlyphManifest given;
    bool styleGiven = false;
    bool colourGiven = false;
    bool backgroundGiven = false;
    bool sizeGiven = false;
    bool fontGiven = false;
    bool importGiven = false;
    bool licenceGiven = false;
    bool charsGiven = false;
    QString outDir;
    QString sheet;
    bool force = false;
    // Said once the set is known to be drawn, so that a refusal stays one line.
    QStringList warnings;
};

// Reads the command line into options; on a usage error says why and returns nothing.
std::optional<Options> readOptions(QCommandLineParser &parser)
{
    Options options;
    GlyphManifest &given = options.given;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        say(positional.isEmpty() ? QStringLiteral("no OUTDIR given (see --help)")
                                 : QStringLiteral("only one OUTDIR can be given (see --help)"));
        return std::nullopt;
    }
    options.outDir = positional.front();
    options.force = parser.isSet(QStringLiteral("force"));
    options.sheet = parser.value(QStringLiteral("sheet"));

    options.styleGiven = parser.isSet(QStringLiteral("style"));
    given.style = parser.value(QStringLiteral("style"));
    if (given.style != u"led" && given.style != u"font" && given.style != u"pixel") {
        say(QStringLiteral("unknown style \"%1\": use led, font or pixel").arg(given.style));
        return std::nullopt;
    }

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
    if (!colour(QStringLiteral("color"), &given.foreground) ||
        !colour(QStringLiteral("background"), &given.background))
        return std::nullopt;

    const QString sizeText = parser.value(QStringLiteral("size"));
    const std::optional<QSize> size = ParseGlyphSize(sizeText);
    if (!size) {
        say(QStringLiteral("bad size \"%1\" for --size: use WIDTHxHEIGHT, such as 20x26").arg(sizeText));
        return std::nullopt;
    }
    given.size = *size;
    options.sizeGiven = parser.isSet(QStringLiteral("size"));
    if (options.sizeGiven && *size != GlyphStyle::DefaultSize)
        options.warnings.append(
            QStringLiteral("the banner's cell is %1x%2: it cuts or pads pictures of %3x%4 to that")
                .arg(GlyphStyle::DefaultSize.width())
                .arg(GlyphStyle::DefaultSize.height())
                .arg(size->width())
                .arg(size->height()));

    options.fontGiven = parser.isSet(QStringLiteral("font")) || parser.isSet(QStringLiteral("bold"));
    given.font = parser.value(QStringLiteral("font"));
    given.bold = parser.isSet(QStringLiteral("bold"));

    for (const QString &font : parser.values(QStringLiteral("import")))
        given.imports.append(QFileInfo(font).absoluteFilePath());
    options.importGiven = !given.imports.isEmpty();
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
    for (const QString &file : parser.values(QStringLiteral("licence-file")))
        given.licenceFiles.append(QFileInfo(file).absoluteFilePath());
    options.licenceGiven = !given.licenceFiles.isEmpty();

    // Several lists are one list; the characters a file uses are read later, as reading can fail.
    QStringList lists;
    for (const QString &value : parser.values(QStringLiteral("chars"))) {
        for (const QString &item : value.split(u',')) {
            if (item.trimmed().compare(u"all", Qt::CaseInsensitive) == 0)
                given.allChars = true;
            else
                lists.append(item);
        }
    }
    options.charsGiven = parser.isSet(QStringLiteral("chars"));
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

// A text file larger than this is more likely a mistake than a text to show.
constexpr qint64 LargestTextFile = 64 * 1024 * 1024;

// Adds the characters the files use to chars; on failure says why.
bool readCharsFrom(const QStringList &paths, QList<char32_t> &chars)
{
    QSet<char32_t> all(chars.begin(), chars.end());
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("cannot read %1 for --chars-from: %2").arg(path, file.errorString()));
            return false;
        }
        const auto tooLarge = [&] {
            say(QStringLiteral("%1 for --chars-from is larger than %2 MiB")
                    .arg(path)
                    .arg(LargestTextFile / (1024 * 1024)));
            return false;
        };
        if (file.size() > LargestTextFile)
            return tooLarge();
        // No further than the limit, whatever size the file claims (a device, a pipe, a growing file).
        const QByteArray bytes = file.read(LargestTextFile + 1);
        if (file.error() != QFileDevice::NoError) {
            say(QStringLiteral("cannot read %1 for --chars-from: %2").arg(path, file.errorString()));
            return false;
        }
        if (bytes.size() > LargestTextFile)
            return tooLarge();
        for (const char32_t c : CharactersOfText(DecodeText(bytes)))
            all.insert(c);
    }
    chars = QList<char32_t>(all.begin(), all.end());
    std::sort(chars.begin(), chars.end());
    return true;
}

// The set to draw: the look from the command line, what it leaves out from the manifest of the set
// already in the folder (if any), and the characters of both. Says why and returns nothing when the
// two cannot go together.
std::optional<GlyphManifest> resolve(const Options &options, const std::optional<GlyphManifest> &manifest,
                                     int *exitCode)
{
    *exitCode = UsageError;
    const GlyphManifest &given = options.given;
    GlyphManifest set = manifest.value_or(given);
    if (options.importGiven)
        set.imports = given.imports;
    const bool imported = !set.imports.isEmpty();
    if (options.styleGiven || !manifest)
        set.style = given.style;
    // The default style of an imported set is the LED look, as it is for a drawn one.
    if (imported && set.style == u"font" && !options.styleGiven)
        set.style = QStringLiteral("led");
    if (options.colourGiven)
        set.foreground = given.foreground;
    if (options.backgroundGiven)
        set.background = given.background;
    if (options.sizeGiven)
        set.size = given.size;
    if (options.fontGiven) {
        set.font = given.font;
        set.bold = given.bold;
    }
    if (options.licenceGiven)
        set.licenceFiles = given.licenceFiles;
    // The scale is worked out afresh for other fonts; the same fonts keep the set's.
    if (given.scale > 0)
        set.scale = given.scale;
    else if (!manifest || manifest->imports != set.imports)
        set.scale = 0;

    if (imported && set.style == u"font") {
        say(QStringLiteral("--import draws in the pixel or led style, not font"));
        return std::nullopt;
    }
    if (!imported && set.style == u"pixel") {
        say(QStringLiteral("the pixel style draws imported bitmap fonts: give --import FONT"));
        return std::nullopt;
    }
    if (imported && options.fontGiven) {
        say(QStringLiteral("--font and --bold draw outline fonts; they do not go with --import"));
        return std::nullopt;
    }
    if (set.foreground == set.background) {
        say(QStringLiteral("--color and --background are both %1: the characters would not show")
                .arg(set.foreground.name()));
        return std::nullopt;
    }
    if (!imported && (given.scale > 0 || options.licenceGiven || given.allChars)) {
        say(QStringLiteral("--scale, --licence-file and --chars all go with --import"));
        return std::nullopt;
    }

    // Characters only ever add up: those the set has, and those asked for now.
    QSet<char32_t> chars(set.chars.begin(), set.chars.end());
    if (manifest) {
        chars.unite(QSet<char32_t>(given.chars.begin(), given.chars.end()));
    } else if (imported && !options.charsGiven) {
        // An imported set holds what the default set holds, unless told otherwise.
        QString unused;
        const QList<char32_t> defaults =
            ParseCharList(u"latin1,symbols", &unused).value_or(QList<char32_t>());
        chars.unite(QSet<char32_t>(defaults.begin(), defaults.end()));
    }
    set.chars = QList<char32_t>(chars.begin(), chars.end());
    std::sort(set.chars.begin(), set.chars.end());
    set.allChars = set.allChars || given.allChars;

    if (manifest && !options.force && !set.sameLook(*manifest)) {
        *exitCode = Failure;
        say(QStringLiteral(
                "%1 holds a set drawn in another look; without --force only the files it lacks are "
                "added, in its own look: leave out the look options, or redraw it all with --force")
                .arg(QDir::toNativeSeparators(options.outDir)));
        return std::nullopt;
    }
    return set;
}

// Leaves out the characters no installed font has, one warning line for each; past a handful, one
// line says how many more, so that a wide range cannot flood the terminal.
QList<char32_t> drawable(const GlyphStyle &style, const QList<char32_t> &extra, int *missing)
{
    constexpr int Named = 10;
    QList<char32_t> kept;
    for (const char32_t c : extra) {
        if (CanDraw(style, c)) {
            kept.append(c);
        } else if (++*missing <= Named) {
            say(QStringLiteral("no installed font has %1, skipped").arg(CodePointName(c)));
        }
    }
    if (*missing > Named)
        say(QStringLiteral("no installed font has %1 more characters, skipped").arg(*missing - Named));
    return kept;
}

// The font the led style samples characters beyond its table from when none is asked for: one
// whose plain, even strokes come out clean at five dots across.
constexpr QStringView LedFontFamily = u"DejaVu Sans";

// Resolves the font of the style; says so when the family asked for is not installed.
void chooseFont(const GlyphManifest &set, GlyphStyle &style)
{
    QFont font;
    if (style.kind == GlyphStyle::Kind::Led && QFontDatabase::hasFamily(LedFontFamily.toString()))
        font.setFamily(LedFontFamily.toString());
    if (!set.font.isEmpty()) {
        font.setFamily(set.font);
        const QString used = QFontInfo(font).family();
        if (used.compare(set.font, Qt::CaseInsensitive) != 0)
            say(QStringLiteral("warning: font \"%1\" is not installed; using \"%2\" instead")
                    .arg(set.font, used));
    }
    if (style.kind == GlyphStyle::Kind::Font)
        font.setBold(set.bold);
    style.font = font;
}

// Sizes the font style's font to the whole set.
bool fitFont(GlyphStyle &style, const QList<char32_t> &extra)
{
    const std::optional<QFont> fitted = FitFont(style.font, style.size, extra);
    if (!fitted) {
        say(QStringLiteral("size %1x%2 is too small for font \"%3\"")
                .arg(style.size.width())
                .arg(style.size.height())
                .arg(QFontInfo(style.font).family()));
        return false;
    }
    style.font = *fitted;
    style.baseline = SharedBaseline(style.font, style.size.height(), extra);
    return true;
}

// The files to write and how to draw them, once the fonts are known.
struct Plan
{
    QList<GlyphEntry> entries;
    std::function<QImage(char32_t)> draw;
    QList<char32_t> missing;  // asked for, but no font has them
    QList<char32_t> tooLarge; // a font has them, but they would be cut
    std::optional<ImportedSet> imported;
    QString notices; // of an imported set's fonts
    QStringList warnings;
};

// The fonts of a set, each at the size of its own that best suits a line so many pixels high; on
// failure says why.
std::optional<QList<BitmapFont>> readFonts(const QStringList &paths, int lineHeight)
{
    QList<BitmapFont> fonts;
    FontRequest request;
    request.lineHeight = lineHeight;
    for (const QString &path : paths) {
        QString error;
        std::optional<BitmapFont> font = ReadBitmapFont(path, request, &error);
        if (!font) {
            say(error);
            return std::nullopt;
        }
        fonts.append(std::move(*font));
    }
    return fonts;
}

// At scale 1 the led style's dots touch, and its glyphs look like a block of the unlit colour.
constexpr int LeastLedScale = 2;

// An imported set's plan; on failure says why. scaleGiven: the scale was asked for in this run.
std::optional<Plan> planImport(GlyphManifest &set, bool scaleGiven)
{
    ImportedSet::Look look;
    look.style = set.style == u"pixel" ? ImportedSet::Style::Pixel : ImportedSet::Style::Led;
    look.foreground = set.foreground;
    look.background = set.background;
    look.size = set.size;
    const bool led = look.style == ImportedSet::Style::Led;
    const bool automatic = set.scale == 0;
    // The led style looks first among a font's sizes for one that leaves room between its dots.
    const auto layOut = [&](int lineHeight, int scale, QString *error) -> std::optional<ImportedSet> {
        std::optional<QList<BitmapFont>> fonts = readFonts(set.imports, lineHeight);
        if (!fonts) {
            error->clear();
            return std::nullopt;
        }
        return ImportedSet::fit(*fonts, look, scale, error);
    };
    QString error;
    Plan plan;
    plan.imported = layOut(set.size.height() / std::max(automatic && led ? LeastLedScale : 1, set.scale),
                           set.scale, &error);
    const auto severalSizes = [&] {
        return std::any_of(plan.imported->fonts().begin(), plan.imported->fonts().end(),
                           [](const BitmapFont &font) { return font.sizes > 1; });
    };
    if (automatic && led && plan.imported && plan.imported->scale() < LeastLedScale && severalSizes())
        plan.imported = layOut(set.size.height(), 0, &error);
    if (!plan.imported) {
        if (!error.isEmpty())
            say(error);
        return std::nullopt;
    }
    if (led && plan.imported->scale() < LeastLedScale && (automatic || scaleGiven)) {
        const QString block = QStringLiteral("the led style's dots touch and its glyphs look like a block");
        QString unused;
        const std::optional<ImportedSet> roomier =
            automatic ? std::nullopt : layOut(set.size.height() / LeastLedScale, 0, &unused);
        if (roomier && roomier->scale() >= LeastLedScale)
            plan.warnings.append(QStringLiteral("at --scale %1 %2: --scale %3 gives the LED look")
                                     .arg(plan.imported->scale())
                                     .arg(block)
                                     .arg(roomier->scale()));
        else
            plan.warnings.append(
                QStringLiteral("the fonts fit a %1x%2 picture only at scale 1, where %3: --style pixel draws "
                               "them as they are")
                    .arg(set.size.width())
                    .arg(set.size.height())
                    .arg(block));
    }
    const QList<BitmapFont> &fonts = plan.imported->fonts();
    set.scale = plan.imported->scale();
    const std::optional<QString> notices = FontNotices(fonts, set.imports, set.licenceFiles, &error);
    if (!notices) {
        say(error);
        return std::nullopt;
    }
    plan.notices = *notices;

    QList<char32_t> chars = set.chars;
    if (set.allChars) {
        for (const char32_t c : plan.imported->characters()) {
            if (HasCodePointFile(c) && StandsAlone(c))
                chars.append(c);
        }
    }
    for (const GlyphEntry &entry : GlyphSetEntries(chars)) {
        const BitmapGlyph *glyph = plan.imported->glyph(entry.ch);
        if (entry.ch == U' ' || (glyph && plan.imported->fits(*glyph)))
            plan.entries.append(entry);
        else if (glyph)
            plan.tooLarge.append(entry.ch);
        else
            plan.missing.append(entry.ch);
    }
    plan.draw = [drawn = *plan.imported](char32_t c) { return drawn.draw(c); };
    return plan;
}

// A drawn set's plan; on failure says why.
std::optional<Plan> planDrawing(const GlyphManifest &set)
{
    GlyphStyle style;
    style.kind = set.style == u"font" ? GlyphStyle::Kind::Font : GlyphStyle::Kind::Led;
    style.foreground = set.foreground;
    style.background = set.background;
    style.size = set.size;
    if (style.kind == GlyphStyle::Kind::Led) {
        const QSize least = MinimumLedSize();
        if (style.size.width() < least.width() || style.size.height() < least.height()) {
            say(QStringLiteral("size %1x%2 is too small for the led style: it needs at least %3x%4")
                    .arg(style.size.width())
                    .arg(style.size.height())
                    .arg(least.width())
                    .arg(least.height()));
            return std::nullopt;
        }
        if (!set.font.isEmpty() && set.chars.isEmpty())
            say(QStringLiteral("warning: the led style uses --font only for the characters of --chars and "
                               "--chars-from"));
        if (set.bold)
            say(QStringLiteral("warning: --bold applies to the font style only"));
    }
    // Which characters a font has does not depend on its size: the ones no font has are left out
    // before the font style sizes its font to the rest. The led style's table needs no font.
    if (style.kind == GlyphStyle::Kind::Font || !set.chars.isEmpty())
        chooseFont(set, style);
    Plan plan;
    int missing = 0;
    const QList<char32_t> extra = drawable(style, set.chars, &missing);
    for (const char32_t c : set.chars) {
        if (!extra.contains(c))
            plan.missing.append(c);
    }
    if (style.kind == GlyphStyle::Kind::Font && !fitFont(style, extra))
        return std::nullopt;
    plan.entries = GlyphSetEntries(extra);
    plan.draw = [style](char32_t c) { return DrawGlyph(style, c); };
    return plan;
}

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void onStopSignal(int signal)
{
    caughtSignal = signal;
}

// While a set is written, Ctrl-C, SIGTERM and SIGHUP stop the run between two files, so that it
// can take its half-built set away; each handler goes with its first use, so that a second signal
// ends the run at once (the next run clears what it left).
class StopSignals
{
public:
    StopSignals()
    {
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            ::sigaction(Signals[i], &action, &m_before[i]);
    }
    ~StopSignals()
    {
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            ::sigaction(Signals[i], &m_before[i], nullptr);
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    static bool caught() { return caughtSignal != 0; }
    // Ends the run as the signal would have, for whoever waits for it to know.
    [[noreturn]] static void endAsCaught()
    {
        const int signal = caughtSignal;
        std::fflush(nullptr);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        ::_exit(128 + signal);
    }

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_before[std::size(Signals)];
};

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
    QElapsedTimer clock;
    clock.start();
    // The application sees none of the options: Qt would take some of them as its own, --style
    // among them. The platform comes from QT_QPA_PLATFORM alone.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    int appArgc = 1;

    runHeadlessUnlessAsked();
    qtHandler = qInstallMessageHandler(quietHandler);
    QGuiApplication app(appArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-glyphs"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Writes a complete folder of glyph pictures for the Vantrel banner: one uncompressed "
                       "24-bit BMP for each character it shows, drawn from outline fonts or imported from "
                       "bitmap fonts."));
    // Not Qt's help option: its --help-all lists Qt's own options, which this tool does not take.
    const Cli::StandardOptions standard(parser, QStringLiteral("vantrel-glyphs"),
                                        Cli::StandardOptions::Help::Own);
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
    parser.addPositionalArgument(
        QStringLiteral("OUTDIR"),
        QStringLiteral("Folder to write the glyphs into; created when missing. A set already there gains the "
                       "files it lacks, in its own look."));

    if (const std::optional<Cli::Answer> early = standard.parse(arguments))
        return Cli::give(*early);

    const std::optional<Options> options = readOptions(parser);
    if (!options)
        return UsageError;

    QString error;
    // A run that was killed may have left the set aside, half-built or both.
    if (!RecoverGlyphSet(options->outDir, &error)) {
        say(error);
        return Failure;
    }
    std::optional<GlyphManifest> manifest;
    if (QFileInfo(options->outDir).isDir()) {
        manifest = ReadManifest(options->outDir, &error);
        // A damaged manifest cannot say how the set looks; --force draws it anew as told.
        if (!error.isEmpty() && !options->force) {
            say(error + QStringLiteral("; use --force to redraw the set as the options say"));
            return Failure;
        }
    }
    int exitCode = Failure;
    std::optional<GlyphManifest> set = resolve(*options, manifest, &exitCode);
    if (!set)
        return exitCode;
    if (!readCharsFrom(parser.values(QStringLiteral("chars-from")), set->chars))
        return Failure;

    const bool imported = !set->imports.isEmpty();
    std::optional<Plan> plan = imported ? planImport(*set, options->given.scale > 0) : planDrawing(*set);
    if (!plan)
        return imported ? Failure : UsageError;
    for (const QString &warning : options->warnings + plan->warnings)
        say(QStringLiteral("warning: ") + warning);

    // A set with a manifest gains only what it lacks, unless told to redraw it all.
    QList<GlyphEntry> toWrite = plan->entries;
    const bool adding = manifest && !options->force;
    if (adding) {
        const QDir dir(options->outDir);
        toWrite.removeIf([&](const GlyphEntry &entry) {
            const QFileInfo file(dir.filePath(entry.fileName));
            return file.exists() || file.isSymLink();
        });
    }
    // A set that already holds all it is asked for is left as it is, a read-only one too.
    const bool unchanged =
        toWrite.isEmpty() && manifest && *manifest == *set &&
        (!imported || fileContents(QDir(options->outDir).filePath(FontNoticesFileName.toString())) ==
                          plan->notices.toUtf8());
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
            const StopSignals stopSignals;
            result = WriteGlyphSet(options->outDir, toWrite, draw, options->force, &error, ops, finish);
            progress.finish();
        }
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
        sheetNote = pages->size() == 1 ? QStringLiteral(", sheet in %1").arg(pages->front())
                                       : QStringLiteral(", sheet in %1 and %2 more pages")
                                             .arg(pages->front())
                                             .arg(pages->size() - 1);
    }

    QString summary = QStringLiteral("%1 files written, %2 characters missing")
                          .arg(toWrite.size())
                          .arg(plan->missing.size());
    if (!plan->tooLarge.isEmpty())
        summary += QStringLiteral(", %1 too large for the picture").arg(plan->tooLarge.size());
    report(summary + sheetNote + QStringLiteral(", %1 s").arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1));
    if (imported && !plan->missing.isEmpty())
        report(QStringLiteral("no font has %1").arg(namesOf(plan->missing)));
    if (!plan->tooLarge.isEmpty())
        report(QStringLiteral("too large for the picture at scale %1: %2")
                   .arg(set->scale)
                   .arg(namesOf(plan->tooLarge)));
    return Success;
}
