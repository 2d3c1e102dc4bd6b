// SPDX-License-Identifier: MIT
// Fuzzes the feed reader with XML documents (RSS 0.9x, 1.0, 2.0 and Atom): any bytes give a
// document or a reason, and every line a document gives, plain or as HTML, is clean.

#include "feed/feedparser.h"
#include "fuzzfeedcheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A document that is not XML goes to the JSON reader, which has a target of its own.
    const QByteArray bytes =
        QByteArray("<") + QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    const Feed::ParseResult parsed = Feed::parseFeed(bytes);
    if (!parsed.document) {
        fuzzfeed::check(!parsed.error.isEmpty(), "a refusal gives no reason");
        return 0;
    }
    fuzzfeed::check(parsed.document->format != Feed::Document::Format::JsonFeed, "XML read as JSON");
    fuzzfeed::check(parsed.document->ttlMinutes >= 0 && parsed.document->ttlMinutes <= 7 * 24 * 60,
                    "a ttl out of its range");
    for (const bool summary : {false, true}) {
        const QStringList lines = Feed::itemLines(*parsed.document, 3, summary);
        fuzzfeed::check(lines.size() <= 3, "more lines than items asked for");
        for (const QString &line : lines) {
            fuzzfeed::check(!line.isEmpty(), "an empty line");
            fuzzfeed::checkClean(line);
        }
    }
    for (const Feed::Item &item : parsed.document->items)
        fuzzfeed::checkClean(Feed::cleanText(item.title, Feed::Markup::Html));
    return 0;
}
