// SPDX-License-Identifier: MIT
// vantrel-glyphs: writes a complete folder of glyph pictures for Vantrel.

#include "glyphs/charset.h"
#include "glyphs/glyphset.h"
#include "glyphs/glyphstyle.h"
#include "text/decode.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QSet>

#include <cstdio>

namespace {

enum ExitCode { Success = 0, Failure = 1, UsageError = 2 };

void say(const QString &line)
{
    std::fprintf(stderr, "vantrel-glyphs: %s\n", qUtf8Printable(line));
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

std::optional<QSize> parseSize(const QString &text)
{
    const QStringList parts = text.split(u'x');
    if (parts.size() != 2)
        return std::nullopt;
    bool okWidth = false;
    bool okHeight = false;
    const QSize size(parts[0].toInt(&okWidth), parts[1].toInt(&okHeight));
    constexpr int Largest = 1024;
    if (!okWidth || !okHeight || size.width() < 1 || size.height() < 1 || size.width() > Largest ||
        size.height() > Largest)
        return std::nullopt;
    return size;
}

struct Options
{
    GlyphStyle style;
    QString outDir;
    bool force = false;
    // The characters drawn beyond the 94, each under its code point.
    QList<char32_t> extra;
};

// Reads the command line into options; on a usage error says why and returns nothing.
std::optional<Options> readOptions(QCommandLineParser &parser)
{
    Options options;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        say(positional.isEmpty() ? QStringLiteral("no OUTDIR given (see --help)")
                                 : QStringLiteral("only one OUTDIR can be given (see --help)"));
        return std::nullopt;
    }
    options.outDir = positional.front();
    options.force = parser.isSet(QStringLiteral("force"));

    const QString style = parser.value(QStringLiteral("style"));
    if (style == u"led") {
        options.style.kind = GlyphStyle::Kind::Led;
    } else if (style == u"font") {
        options.style.kind = GlyphStyle::Kind::Font;
    } else {
        say(QStringLiteral("unknown style \"%1\": use led or font").arg(style));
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
    if (!colour(QStringLiteral("color"), &options.style.foreground) ||
        !colour(QStringLiteral("background"), &options.style.background))
        return std::nullopt;

    const QString sizeText = parser.value(QStringLiteral("size"));
    const std::optional<QSize> size = parseSize(sizeText);
    if (!size) {
        say(QStringLiteral("bad size \"%1\" for --size: use WIDTHxHEIGHT, such as 20x26").arg(sizeText));
        return std::nullopt;
    }
    options.style.size = *size;

    // Several lists are one list; the characters a file uses are read later, as reading can fail.
    const QStringList lists = parser.values(QStringLiteral("chars"));
    if (!lists.isEmpty()) {
        QString error;
        const std::optional<QList<char32_t>> chars = ParseCharList(lists.join(u','), &error);
        if (!chars) {
            say(error);
            return std::nullopt;
        }
        options.extra = *chars;
    }
    return options;
}

// A text file larger than this is more likely a mistake than a text to show.
constexpr qint64 LargestTextFile = 64 * 1024 * 1024;

// Adds the characters the files use to options; on failure says why.
bool readCharsFrom(const QStringList &paths, Options &options)
{
    QSet<char32_t> all(options.extra.begin(), options.extra.end());
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("cannot read %1 for --chars-from: %2").arg(path, file.errorString()));
            return false;
        }
        if (file.size() > LargestTextFile) {
            say(QStringLiteral("%1 for --chars-from is larger than %2 MiB")
                    .arg(path)
                    .arg(LargestTextFile / (1024 * 1024)));
            return false;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            say(QStringLiteral("cannot read %1 for --chars-from: %2").arg(path, file.errorString()));
            return false;
        }
        for (const char32_t c : CharactersOfText(DecodeText(bytes)))
            all.insert(c);
    }
    options.extra = QList<char32_t>(all.begin(), all.end());
    std::sort(options.extra.begin(), options.extra.end());
    return true;
}

// Leaves out the characters no installed font has, one warning line for each; past a handful, one
// line says how many more, so that a wide range cannot flood the terminal.
QList<char32_t> drawable(const GlyphStyle &style, const QList<char32_t> &extra)
{
    constexpr int Named = 10;
    QList<char32_t> kept;
    int missing = 0;
    for (const char32_t c : extra) {
        if (CanDraw(style, c)) {
            kept.append(c);
        } else if (++missing <= Named) {
            say(QStringLiteral("no installed font has %1, skipped").arg(CodePointName(c)));
        }
    }
    if (missing > Named)
        say(QStringLiteral("no installed font has %1 more characters, skipped").arg(missing - Named));
    return kept;
}

// The font the led style samples characters beyond its table from when none is asked for: one
// whose plain, even strokes come out clean at five dots across.
constexpr QStringView LedFontFamily = u"DejaVu Sans";

// Resolves the font of the style; says so when the family asked for is not installed.
void chooseFont(QCommandLineParser &parser, GlyphStyle &style)
{
    QFont font;
    if (style.kind == GlyphStyle::Kind::Led && QFontDatabase::hasFamily(LedFontFamily.toString()))
        font.setFamily(LedFontFamily.toString());
    if (parser.isSet(QStringLiteral("font"))) {
        const QString family = parser.value(QStringLiteral("font"));
        font.setFamily(family);
        const QString used = QFontInfo(font).family();
        if (used.compare(family, Qt::CaseInsensitive) != 0)
            say(QStringLiteral("warning: font \"%1\" is not installed; using \"%2\" instead")
                    .arg(family, used));
    }
    if (style.kind == GlyphStyle::Kind::Font)
        font.setBold(parser.isSet(QStringLiteral("bold")));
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

} // namespace

int main(int argc, char **argv)
{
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
                       "24-bit BMP for each character it shows."));
    // Not addHelpOption(): its --help-all lists Qt's own options, which this tool does not take.
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help.")});
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("style"), QStringLiteral("led (a dot matrix, the default) or font."),
         QStringLiteral("style"), QStringLiteral("led")},
        {QStringLiteral("color"),
         QStringLiteral("Colour of the characters: %1 or #rrggbb (default amber).")
             .arg(ColourPresetNames().join(QStringLiteral(", "))),
         QStringLiteral("color"), QStringLiteral("amber")},
        {QStringLiteral("background"), QStringLiteral("Background colour, #rrggbb (default #000000)."),
         QStringLiteral("color"), QStringLiteral("#000000")},
        {QStringLiteral("font"),
         QStringLiteral("Font family of the font style (default: the system font), and the one the led style "
                        "samples the characters beyond its dot table from (default: DejaVu Sans)."),
         QStringLiteral("family")},
        {QStringLiteral("bold"), QStringLiteral("Bold characters in the font style.")},
        {QStringLiteral("chars"),
         QStringLiteral("Also draws these characters, each into a file named by its code point (U+00E9.bmp), "
                        "where the banner looks for a character without a file of its own: sets (%1), code "
                        "points (U+20AC) and ranges (U+0100-U+017F), separated by commas. A character no "
                        "installed font has is left out, with a warning.")
             .arg(CharSetNames().join(QStringLiteral(", "))),
         QStringLiteral("list")},
        {QStringLiteral("chars-from"),
         QStringLiteral("Also draws every character the text file uses that has no file of its own, the file "
                        "read as the banner reads it (UTF-8, else 8-bit)."),
         QStringLiteral("file")},
        {QStringLiteral("size"), QStringLiteral("Picture size in pixels (default 20x26, the banner's cell)."),
         QStringLiteral("WxH"), QStringLiteral("20x26")},
        {QStringLiteral("force"), QStringLiteral("Replace glyph files that OUTDIR already holds.")},
    });
    parser.addPositionalArgument(QStringLiteral("OUTDIR"),
                                 QStringLiteral("Folder to write the glyphs into; created when missing."));

    if (!parser.parse(arguments)) {
        say(parser.errorText() + QStringLiteral(" (see --help)"));
        return UsageError;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(Success);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    std::optional<Options> options = readOptions(parser);
    if (!options)
        return UsageError;
    GlyphStyle &style = options->style;

    if (style.kind == GlyphStyle::Kind::Led) {
        if (parser.isSet(QStringLiteral("bold")))
            say(QStringLiteral("warning: --bold applies to the font style only"));
        if (parser.isSet(QStringLiteral("font")) && !parser.isSet(QStringLiteral("chars")) &&
            !parser.isSet(QStringLiteral("chars-from")))
            say(QStringLiteral("warning: the led style uses --font only for the characters of --chars and "
                               "--chars-from"));
        const QSize least = MinimumLedSize();
        if (style.size.width() < least.width() || style.size.height() < least.height()) {
            say(QStringLiteral("size %1x%2 is too small for the led style: it needs at least %3x%4")
                    .arg(style.size.width())
                    .arg(style.size.height())
                    .arg(least.width())
                    .arg(least.height()));
            return UsageError;
        }
    }
    if (!readCharsFrom(parser.values(QStringLiteral("chars-from")), *options))
        return Failure;
    // Which characters a font has does not depend on its size: the ones no font has are left out
    // before the font style sizes its font to the rest. The led style's table needs no font.
    if (style.kind == GlyphStyle::Kind::Font || !options->extra.isEmpty())
        chooseFont(parser, style);
    const QList<char32_t> extra = drawable(style, options->extra);
    if (style.kind == GlyphStyle::Kind::Font && !fitFont(style, extra))
        return UsageError;

    QString error;
    const WriteResult result = WriteGlyphSet(
        options->outDir, GlyphSetEntries(extra), [&style](char32_t c) { return DrawGlyph(style, c); },
        options->force, &error);
    switch (result) {
    case WriteResult::Written:
        return Success;
    case WriteResult::WouldReplace:
        say(error + QStringLiteral("; use --force to replace them"));
        return Failure;
    case WriteResult::Failed:
        say(error);
        return Failure;
    }
    return Failure;
}
