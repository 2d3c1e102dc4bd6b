// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <time.h>
#include <vector>

namespace bench {

// The CPU time of every thread of this process, and the steady clock, in nanoseconds.
inline long long processCpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

inline long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A picture folder of real glyph files in a temporary folder: the default set the build drew
// when there is one, otherwise plain coloured BMPs of the same size. Every character of the
// accented texts beyond ASCII has a code-point file too: the default set's own where it has one,
// otherwise a copy of the glyph of the letter or sign it looks like (e for é, E for €).
class GlyphSet
{
public:
    GlyphSet();
    bool isValid() const { return m_valid; }
    // With its trailing separator, as the picture folder setting holds it.
    QString path() const { return m_dir.path() + u'/'; }
    const QString &origin() const { return m_origin; }
    qint64 fileBytes() const { return m_fileBytes; }
    int fileCount() const { return m_fileCount; }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    QString m_origin;
    qint64 m_fileBytes = 0;
    int m_fileCount = 0;
};

// A text of about 300 characters that uses letters of both cases, digits and punctuation.
QString longText();
// A text of 13 characters.
QString shortText();
// The same lengths in ASCII mixed with letters and signs the named glyphs do not cover
// (é ü ö ß € « » ç à ...), so that these draw from their code-point files.
QString accentedLongText();
QString accentedShortText();

double median(std::vector<double> values);

inline const char *verdict(bool met)
{
    return met ? "MET" : "MISSED";
}

// printf into a std::string.
template<typename... Args>
std::string format(const char *fmt, Args... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

} // namespace bench
