// SPDX-License-Identifier: MIT
#include "glyphs/glyphplan.h"

#include "banner/glyphname.h"
#include "glyphs/bitmapfont.h"
#include "glyphs/charset.h"
#include "glyphs/glyphstyle.h"
#include "glyphs/notices.h"
#include "text/decode.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSet>

#include <algorithm>

namespace {

// A text file larger than this is more likely a mistake than a text to show.
constexpr qint64 LargestTextFile = 64 * 1024 * 1024;

// Leaves out the characters no installed font has, one note for each; past a handful, one note
// says how many more, so that a wide range cannot flood the terminal.
QList<char32_t> drawable(const GlyphStyle &style, const QList<char32_t> &extra, int *missing,
                         QStringList *notes)
{
    constexpr int Named = 10;
    QList<char32_t> kept;
    for (const char32_t c : extra) {
        if (CanDraw(style, c)) {
            kept.append(c);
        } else if (++*missing <= Named) {
            notes->append(QStringLiteral("no installed font has %1, skipped").arg(CodePointName(c)));
        }
    }
    if (*missing > Named)
        notes->append(
            QStringLiteral("no installed font has %1 more characters, skipped").arg(*missing - Named));
    return kept;
}

// The font the led style samples characters beyond its table from when none is asked for: one
// whose plain, even strokes come out clean at five dots across.
constexpr QStringView LedFontFamily = u"DejaVu Sans";

// Resolves the font of the style; notes when the family asked for is not installed.
void chooseFont(const GlyphManifest &set, GlyphStyle &style, QStringList *notes)
{
    QFont font;
    if (style.kind == GlyphStyle::Kind::Led && QFontDatabase::hasFamily(LedFontFamily.toString()))
        font.setFamily(LedFontFamily.toString());
    if (!set.font.isEmpty()) {
        font.setFamily(set.font);
        const QString used = QFontInfo(font).family();
        if (used.compare(set.font, Qt::CaseInsensitive) != 0)
            notes->append(QStringLiteral("warning: font \"%1\" is not installed; using \"%2\" instead")
                              .arg(set.font, used));
    }
    if (style.kind == GlyphStyle::Kind::Font)
        font.setBold(set.bold);
    style.font = font;
}

// Sizes the font style's font to the whole set.
bool fitFont(GlyphStyle &style, const QList<char32_t> &extra, QString *error)
{
    const std::optional<QFont> fitted = FitFont(style.font, style.size, extra);
    if (!fitted) {
        *error = QStringLiteral("size %1x%2 is too small for font \"%3\"")
                     .arg(style.size.width())
                     .arg(style.size.height())
                     .arg(QFontInfo(style.font).family());
        return false;
    }
    style.font = *fitted;
    style.baseline = SharedBaseline(style.font, style.size.height(), extra);
    return true;
}

// The fonts of a set, each at the size of its own that best suits a line so many pixels high.
std::optional<QList<BitmapFont>> readFonts(const QStringList &paths, int lineHeight, QString *error)
{
    QList<BitmapFont> fonts;
    FontRequest request;
    request.lineHeight = lineHeight;
    for (const QString &path : paths) {
        std::optional<BitmapFont> font = ReadBitmapFont(path, request, error);
        if (!font)
            return std::nullopt;
        fonts.append(std::move(*font));
    }
    return fonts;
}

// At scale 1 the led style's dots touch, and its glyphs look like a block of the unlit colour.
constexpr int LeastLedScale = 2;

// An imported set's plan. scaleGiven: the scale was asked for in this run.
std::optional<GlyphPlan> planImport(GlyphManifest &set, bool scaleGiven, QStringList *notes, QString *error)
{
    ImportedSet::Look look;
    look.style = set.style == u"pixel" ? ImportedSet::Style::Pixel : ImportedSet::Style::Led;
    look.foreground = set.foreground;
    look.background = set.background;
    look.size = set.size;
    const bool led = look.style == ImportedSet::Style::Led;
    const bool automatic = set.scale == 0;
    // The led style looks first among a font's sizes for one that leaves room between its dots.
    const auto layOut = [&](int lineHeight, int scale, QString *why) -> std::optional<ImportedSet> {
        std::optional<QList<BitmapFont>> fonts = readFonts(set.imports, lineHeight, why);
        if (!fonts)
            return std::nullopt;
        return ImportedSet::fit(*fonts, look, scale, why);
    };
    GlyphPlan plan;
    plan.imported = layOut(set.size.height() / std::max(automatic && led ? LeastLedScale : 1, set.scale),
                           set.scale, error);
    const auto severalSizes = [&] {
        return std::any_of(plan.imported->fonts().begin(), plan.imported->fonts().end(),
                           [](const BitmapFont &font) { return font.sizes > 1; });
    };
    if (automatic && led && plan.imported && plan.imported->scale() < LeastLedScale && severalSizes())
        plan.imported = layOut(set.size.height(), 0, error);
    if (!plan.imported)
        return std::nullopt;
    if (led && plan.imported->scale() < LeastLedScale && (automatic || scaleGiven)) {
        const QString block = QStringLiteral("the led style's dots touch and its glyphs look like a block");
        // Only to name a scale that would do: a font that cannot be read again is said, no more.
        std::optional<ImportedSet> roomier;
        if (!automatic) {
            QString why;
            std::optional<QList<BitmapFont>> fonts =
                readFonts(set.imports, set.size.height() / LeastLedScale, &why);
            if (fonts)
                roomier = ImportedSet::fit(*fonts, look, 0, &why);
            else
                notes->append(why);
        }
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
    QStringList unannounced;
    const std::optional<QString> notices =
        FontNotices(fonts, set.imports, set.licenceFiles, error, &unannounced);
    for (const QString &warning : unannounced)
        notes->append(QStringLiteral("warning: ") + warning);
    if (!notices)
        return std::nullopt;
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

// A drawn set's plan.
std::optional<GlyphPlan> planDrawing(const GlyphManifest &set, QStringList *notes, QString *error)
{
    GlyphStyle style;
    style.kind = set.style == u"font" ? GlyphStyle::Kind::Font : GlyphStyle::Kind::Led;
    style.foreground = set.foreground;
    style.background = set.background;
    style.size = set.size;
    if (style.kind == GlyphStyle::Kind::Led) {
        const QSize least = MinimumLedSize();
        if (style.size.width() < least.width() || style.size.height() < least.height()) {
            *error = QStringLiteral("size %1x%2 is too small for the led style: it needs at least %3x%4")
                         .arg(style.size.width())
                         .arg(style.size.height())
                         .arg(least.width())
                         .arg(least.height());
            return std::nullopt;
        }
        if (!set.font.isEmpty() && set.chars.isEmpty())
            notes->append(QStringLiteral("warning: the led style uses --font only for the characters of "
                                         "--chars and --chars-from"));
        if (set.bold)
            notes->append(QStringLiteral("warning: --bold applies to the font style only"));
    }
    // Which characters a font has does not depend on its size: the ones no font has are left out
    // before the font style sizes its font to the rest. The led style's table needs no font.
    if (style.kind == GlyphStyle::Kind::Font || !set.chars.isEmpty())
        chooseFont(set, style, notes);
    GlyphPlan plan;
    int missing = 0;
    const QList<char32_t> extra = drawable(style, set.chars, &missing, notes);
    for (const char32_t c : set.chars) {
        if (!extra.contains(c))
            plan.missing.append(c);
    }
    if (style.kind == GlyphStyle::Kind::Font && !fitFont(style, extra, error))
        return std::nullopt;
    plan.entries = GlyphSetEntries(extra);
    plan.draw = [style](char32_t c) { return DrawGlyph(style, c); };
    return plan;
}
} // namespace

bool ReadCharsFrom(const QStringList &paths, QList<char32_t> &chars, QString *error)
{
    QSet<char32_t> all(chars.begin(), chars.end());
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1 for --chars-from: %2").arg(path, file.errorString());
            return false;
        }
        const auto tooLarge = [&] {
            *error = QStringLiteral("%1 for --chars-from is larger than %2 MiB")
                         .arg(path)
                         .arg(LargestTextFile / (1024 * 1024));
            return false;
        };
        if (file.size() > LargestTextFile)
            return tooLarge();
        // No further than the limit, whatever size the file claims (a device, a pipe, a growing file).
        const QByteArray bytes = file.read(LargestTextFile + 1);
        if (file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("cannot read %1 for --chars-from: %2").arg(path, file.errorString());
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

std::optional<GlyphManifest> ResolveSet(const GlyphOptions &options,
                                        const std::optional<GlyphManifest> &manifest, PlanFailure *failure)
{
    failure->usage = true;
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
        failure->reason = QStringLiteral("--import draws in the pixel or led style, not font");
        return std::nullopt;
    }
    if (!imported && set.style == u"pixel") {
        failure->reason = QStringLiteral("the pixel style draws imported bitmap fonts: give --import FONT");
        return std::nullopt;
    }
    if (imported && options.fontGiven) {
        failure->reason =
            QStringLiteral("--font and --bold draw outline fonts; they do not go with --import");
        return std::nullopt;
    }
    if (set.foreground == set.background) {
        failure->reason =
            QStringLiteral("--color and --background are both %1: the characters would not show")
                .arg(set.foreground.name());
        return std::nullopt;
    }
    if (!imported && (given.scale > 0 || options.licenceGiven || given.allChars)) {
        failure->reason = QStringLiteral("--scale, --licence-file and --chars all go with --import");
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
        failure->usage = false;
        failure->reason =
            QStringLiteral("%1 holds a set drawn in another look; without --force only the files it lacks "
                           "are added, in its own look: leave out the look options, or redraw it all with "
                           "--force")
                .arg(QDir::toNativeSeparators(options.outDir));
        return std::nullopt;
    }
    return set;
}

std::optional<GlyphPlan> PlanGlyphSet(GlyphManifest &set, bool scaleGiven, QStringList *notes,
                                      PlanFailure *failure)
{
    const bool imported = !set.imports.isEmpty();
    failure->usage = !imported;
    return imported ? planImport(set, scaleGiven, notes, &failure->reason)
                    : planDrawing(set, notes, &failure->reason);
}
