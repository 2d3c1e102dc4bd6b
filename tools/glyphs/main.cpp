// vantrel-glyphs: writes a complete folder of glyph pictures for Vantrel.

#include "glyphs/glyphset.h"
#include "glyphs/glyphstyle.h"

#include <QCommandLineParser>
#include <QFontInfo>
#include <QGuiApplication>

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

// A GUI application started without a login session warns that it has no runtime folder; this tool
// never needs one, and its stderr is for its own messages.
QtMessageHandler qtHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set"))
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
    return options;
}

// Resolves the font of the font style; says so when the family asked for is not installed.
bool chooseFont(QCommandLineParser &parser, GlyphStyle &style)
{
    QFont font;
    if (parser.isSet(QStringLiteral("font"))) {
        const QString family = parser.value(QStringLiteral("font"));
        font.setFamily(family);
        const QString used = QFontInfo(font).family();
        if (used.compare(family, Qt::CaseInsensitive) != 0)
            say(QStringLiteral("warning: font \"%1\" is not installed; using \"%2\" instead")
                    .arg(family, used));
    }
    font.setBold(parser.isSet(QStringLiteral("bold")));
    const std::optional<QFont> fitted = FitFont(font, style.size);
    if (!fitted) {
        say(QStringLiteral("size %1x%2 is too small for font \"%3\"")
                .arg(style.size.width())
                .arg(style.size.height())
                .arg(QFontInfo(font).family()));
        return false;
    }
    style.font = *fitted;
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
        {QStringLiteral("font"), QStringLiteral("Font family of the font style (default: the system font)."),
         QStringLiteral("family")},
        {QStringLiteral("bold"), QStringLiteral("Bold characters in the font style.")},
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
        if (parser.isSet(QStringLiteral("font")) || parser.isSet(QStringLiteral("bold")))
            say(QStringLiteral("warning: --font and --bold apply to the font style only"));
        const QSize least = MinimumLedSize();
        if (style.size.width() < least.width() || style.size.height() < least.height()) {
            say(QStringLiteral("size %1x%2 is too small for the led style: it needs at least %3x%4")
                    .arg(style.size.width())
                    .arg(style.size.height())
                    .arg(least.width())
                    .arg(least.height()));
            return UsageError;
        }
    } else if (!chooseFont(parser, style)) {
        return UsageError;
    }

    QString error;
    const WriteResult result = WriteGlyphSet(
        options->outDir, [&style](QChar ch) { return DrawGlyph(style, ch); }, options->force, &error);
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
