// SPDX-License-Identifier: MIT
// Fuzzes the feed reader with JSON Feed documents: any bytes after the opening brace give a
// document or a reason, and every line a document gives is clean.

#include "feed/feedparser.h"
#include "fuzzfeedcheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray("{") + QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    const Feed::ParseResult parsed = Feed::parseFeed(bytes);
    if (!parsed.document) {
        fuzzfeed::check(!parsed.error.isEmpty(), "a refusal gives no reason");
        return 0;
    }
    fuzzfeed::check(parsed.document->format == Feed::Document::Format::JsonFeed, "JSON read as XML");
    for (const bool summary : {false, true}) {
        for (const QString &line : Feed::itemLines(*parsed.document, 5, summary)) {
            fuzzfeed::check(!line.isEmpty(), "an empty line");
            fuzzfeed::checkClean(line);
        }
    }
    return 0;
}
