// SPDX-License-Identifier: MIT
// Fuzzes the reading of MQTT messages: the first byte says how long the field's name is, taken
// from the bytes that follow, and the rest is the payload. A payload read whole must be the
// UTF-8 it was; whatever is read cleans to a clean line; a refusal says why.

#include "fuzzfeedcheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t fieldLength = std::min<std::size_t>(data[0] % 16, size - 1);
    const QString field =
        QString::fromLatin1(reinterpret_cast<const char *>(data + 1), qsizetype(fieldLength));
    const QByteArrayView payload(reinterpret_cast<const char *>(data + 1 + fieldLength),
                                 qsizetype(size - 1 - fieldLength));
    QString error;
    const std::optional<QString> text = Feed::payloadText(payload, field, &error);
    if (!text) {
        fuzzfeed::check(!error.isEmpty(), "a refusal gives no reason");
        return 0;
    }
    if (field.isEmpty())
        fuzzfeed::check(text->toUtf8() == payload, "a payload read whole is not the UTF-8 it was");
    fuzzfeed::checkClean(Feed::cleanText(*text, Feed::Markup::Plain));
    fuzzfeed::checkClean(Feed::cleanText(*text, Feed::Markup::Html));
    return 0;
}
