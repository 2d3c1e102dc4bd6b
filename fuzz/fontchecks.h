// SPDX-License-Identifier: MIT
#pragma once

// What every bitmap font reader must hold to, whatever bytes it is given: a font within the limits
// whose glyphs hold the pixels their sizes say, or a one-line reason. A font read is then laid
// into a glyph set and a few of its glyphs drawn, so that hostile offsets and sizes are drawn too.

#include "glyphs/bitmapfont.h"
#include "glyphs/importedset.h"

#include <cstdint>
#include <cstdio>

namespace fontfuzz {

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "font reader: %s\n", what);
    __builtin_trap();
}

inline void check(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

inline void checkFont(const std::optional<BitmapFont> &font, const QString &error)
{
    if (!font) {
        check(!error.isEmpty(), "a refusal gives no reason");
        check(!error.contains(u'\n'), "a refusal of more than one line");
        return;
    }
    check(!font->glyphs.isEmpty(), "a font without glyphs");
    check(font->glyphs.size() <= FontLimits::Glyphs, "more glyphs than the limit");
    check(font->ascent >= -FontLimits::GlyphSide && font->ascent <= FontLimits::GlyphSide &&
              font->descent >= -FontLimits::GlyphSide && font->descent <= FontLimits::GlyphSide,
          "an ascent or descent past the limit");
    qint64 mapped = 0;
    for (auto it = font->glyphs.cbegin(); it != font->glyphs.cend(); ++it) {
        const BitmapGlyph &glyph = it.value();
        mapped += glyph.pixels.size();
        check(it.key() <= 0x10FFFF && (it.key() < 0xD800 || it.key() > 0xDFFF), "a glyph for no character");
        check(glyph.width >= 0 && glyph.height >= 0 && glyph.width <= FontLimits::GlyphSide &&
                  glyph.height <= FontLimits::GlyphSide,
              "a glyph past the size limit");
        check(glyph.pixels.size() == qsizetype(glyph.width) * glyph.height,
              "a glyph whose pixels do not match its size");
    }
    check(mapped <= FontLimits::MappedPixels, "more pixels in all than the limit");

    QString why;
    ImportedSet::Look look;
    look.foreground = QColor(0xff, 0xb0, 0x00);
    look.background = QColor(0, 0, 0);
    for (const ImportedSet::Style style : {ImportedSet::Style::Pixel, ImportedSet::Style::Led}) {
        look.style = style;
        const std::optional<ImportedSet> set = ImportedSet::fit({*font}, look, 0, &why);
        if (!set) {
            check(!why.isEmpty(), "a set that does not fit gives no reason");
            continue;
        }
        check(set->scale() >= 1, "a scale below one");
        int glyphs = 0;
        for (auto it = font->glyphs.cbegin(); it != font->glyphs.cend() && glyphs < 8; ++it, ++glyphs) {
            const QImage picture = set->draw(it.key());
            check(picture.size() == look.size, "a picture of another size");
        }
    }
}

} // namespace fontfuzz
