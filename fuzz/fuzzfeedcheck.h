// SPDX-License-Identifier: MIT
#pragma once

// What every text the feeder hands over must be, whatever it came from: the fuzz targets of its
// parsers check it of each line they make.

#include "feed/feedtext.h"
#include "text/characters.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzfeed {

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "feed: %s\n", what);
    // Ends the process in every build, so the fuzzer keeps the input as a crash; an assert would
    // vanish where NDEBUG is set.
    __builtin_trap();
}

inline void check(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

inline void checkClean(const QString &line)
{
    // An empty line passes: it has no end to look at and the loop below does not run.
    check(!line.startsWith(u' ') && !line.endsWith(u' '), "a line with white space at an end");
    check(!line.contains(QStringLiteral("  ")), "a line with two spaces in a row");
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        check(c >= 0x20 && !(c >= 0x7F && c <= 0x9F), "a control character in a line");
        check(!(c >= 0x202A && c <= 0x202E) && !(c >= 0x2066 && c <= 0x2069) && c != 0x200E && c != 0x200F,
              "a bidirectional control in a line");
        check(QChar::category(c) != QChar::Other_Format, "a format character in a line");
        // A character above U+FFFF fills two units, and neither half alone has its category:
        // U+E0001 shows as a format character once the pair is joined.
        if (line[i].isHighSurrogate()) {
            check(i + 1 < line.size() && line[i + 1].isLowSurrogate(), "half a pair in a line");
            check(QChar::category(QChar::surrogateToUcs4(line[i], line[i + 1])) != QChar::Other_Format,
                  "a format character in a line");
            // Steps over the low half, which the next pass would take for half a pair.
            ++i;
        } else {
            check(!line[i].isLowSurrogate(), "half a pair in a line");
        }
    }
    check(Feed::cleanText(line, Feed::Markup::Plain) == line, "cleaning a clean line changed it");
    const QString cut = Feed::cutToLength(line, 40);
    // Counts code points, not units: 40 emoji of two units each pass.
    check(CodePointCount(cut) <= 40, "a cut longer than asked");
}

} // namespace fuzzfeed
