// SPDX-License-Identifier: MIT
// A glyph set's manifest, a file anyone may have edited: any bytes give a look within what the
// command line's options allow, or a one-line reason.

#include "glyphs/manifest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>

namespace {

// Trapping rather than returning an error makes the fuzzer save the input that broke the rule.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "manifest reader: %s\n", what);
    __builtin_trap();
}

void check(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Made on the first run and kept for the life of the process, so each input overwrites the
    // same file.
    static QTemporaryDir folder;
    QFile file(QDir(folder.path()).filePath(GlyphManifest::FileName.toString()));
    // Truncating keeps the tail of a longer earlier input out of this one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("the manifest cannot be written");
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    // Closing flushes the buffered bytes before ReadManifest opens the file by its folder.
    file.close();

    QString error;
    const std::optional<GlyphManifest> manifest = ReadManifest(folder.path(), &error);
    if (!manifest) {
        check(!error.isEmpty(), "a refusal gives no reason");
        check(!error.contains(u'\n'), "a refusal of more than one line");
        return 0;
    }
    check(error.isEmpty(), "a manifest read with a reason");
    check(manifest->size.width() >= 1 && manifest->size.height() >= 1 &&
              manifest->size.width() <= LookLimits::Side && manifest->size.height() <= LookLimits::Side,
          "a size past the limits");
    // The scale is bounded only when fonts are imported; without imports its value is not checked.
    check(manifest->imports.isEmpty() || (manifest->scale >= 1 && manifest->scale <= LookLimits::Scale),
          "a scale past the limits");
    check(manifest->foreground.isValid() && manifest->background.isValid() &&
              manifest->foreground != manifest->background,
          "colours that do not show");
    const bool imported = !manifest->imports.isEmpty();
    // The led style goes with either kind of font, pixel only with imported ones, and font only
    // without imports.
    check(manifest->style == u"led" || (imported ? manifest->style == u"pixel" : manifest->style == u"font"),
          "a style that does not go with its fonts");
    // Surrogates are refused because they are halves of UTF-16 pairs, not characters; U+D7FF and
    // U+E000 on either side pass.
    for (const char32_t c : manifest->chars)
        check(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF), "a character that is none");
    return 0;
}
