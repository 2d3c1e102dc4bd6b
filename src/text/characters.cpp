// SPDX-License-Identifier: MIT
#include "text/characters.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace {

// About this many UTF-16 units go through Qt at a time: a batch ends with the cluster that reaches it.
constexpr qsizetype BatchUnits = 256;

bool startsPair(QStringView text, qsizetype at)
{
    return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
}

char32_t codePointAt(QStringView text, qsizetype at)
{
    return startsPair(text, at) ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
}

char32_t firstCodePoint(const QString &text)
{
    return text.isEmpty() ? 0 : codePointAt(text, 0);
}

// Characters of combining class 0 that still cannot start a cluster: those that compose with a
// character before them (Hangul vowels and final consonants, the second half of some Indic
// vowels), and those whose decomposition begins with one of these or with a combining mark
// (U+0F73). Taken from Qt's own tables, so that they agree with QString::normalized.
const std::vector<char32_t> &joiningStarters()
{
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> decomposing, second;
        for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c) {
            if (QChar::decompositionTag(c) != QChar::Canonical)
                continue;
            decomposing.push_back(c);
            const QList<uint> parts = QChar::decomposition(c).toUcs4();
            second.insert(second.end(), parts.begin() + 1, parts.end());
        }
        std::sort(second.begin(), second.end());
        second.erase(std::unique(second.begin(), second.end()), second.end());
        auto joins = [&second](char32_t c) {
            return QChar::combiningClass(c) != 0 || std::binary_search(second.begin(), second.end(), c);
        };

        std::vector<char32_t> starters;
        for (char32_t c : second) {
            if (QChar::combiningClass(c) == 0)
                starters.push_back(c);
        }
        for (char32_t c : decomposing) {
            char32_t first = c;
            while (QChar::decompositionTag(first) == QChar::Canonical)
                first = firstCodePoint(QChar::decomposition(first));
            if (QChar::combiningClass(c) == 0 && joins(first))
                starters.push_back(c);
        }
        std::sort(starters.begin(), starters.end());
        starters.erase(std::unique(starters.begin(), starters.end()), starters.end());
        return starters;
    }();
    return table;
}

bool startsCluster(char32_t c)
{
    if (QChar::combiningClass(c) != 0)
        return false;
    const std::vector<char32_t> &joining = joiningStarters();
    return joining.empty() || c < joining.front() || !std::binary_search(joining.begin(), joining.end(), c);
}

} // namespace

qsizetype CodePointCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size(); at += startsPair(text, at) ? 2 : 1)
        ++count;
    return count;
}

QStringView LeftCodePoints(QStringView text, qsizetype count)
{
    qsizetype at = 0;
    for (qsizetype n = 0; n < count && at < text.size(); ++n)
        at += startsPair(text, at) ? 2 : 1;
    return text.first(at);
}

QString NfcText(QStringView text, qsizetype enough)
{
    QString out;
    qsizetype outCount = 0;
    qsizetype pending = 0; // the start of what waits to go through Qt
    auto flush = [&](qsizetype to) {
        if (to > pending) {
            const QString part =
                text.sliced(pending, to - pending).toString().normalized(QString::NormalizationForm_C);
            out.append(part);
            outCount += CodePointCount(part);
        }
        pending = to;
    };

    qsizetype at = 0;
    while (at < text.size() && (enough < 0 || outCount < enough)) {
        // One cluster: its first character, then everything up to the next that starts one.
        const qsizetype start = at;
        qsizetype length = 0;
        bool beyondBmp = false;
        do {
            beyondBmp = beyondBmp || startsPair(text, at);
            at += startsPair(text, at) ? 2 : 1;
            ++length;
        } while (at < text.size() && !startsCluster(codePointAt(text, at)));

        if (length > MaxClusterLength) {
            flush(start);
            out.append(text.sliced(start, at - start));
            outCount += length;
            pending = at;
        } else if (beyondBmp) {
            // Qt 6.4 fails to compose the cluster after one that composes to a character beyond
            // the BMP (U+11099 U+110BA, then e and U+0301): such a cluster goes through alone,
            // unless it is one character without a canonical decomposition (an emoji), which NFC
            // leaves as it is.
            flush(start);
            if (length == 1 && QChar::decompositionTag(codePointAt(text, start)) != QChar::Canonical) {
                out.append(text.sliced(start, at - start));
                ++outCount;
                pending = at;
            } else {
                flush(at);
            }
        } else if (at - pending >= BatchUnits) {
            flush(at);
        }
    }
    flush(at);
    return out;
}
