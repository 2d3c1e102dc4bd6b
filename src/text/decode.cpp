// SPDX-License-Identifier: MIT
#include "text/decode.h"

#include <QStringDecoder>

namespace {

constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF", 3);

bool continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

qsizetype Utf8SequenceAt(QByteArrayView bytes, qsizetype at)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    const unsigned char lead = data[at];
    if (lead < 0x80)
        return 1;
    // The length of the sequence and the range its second byte must lie in, which rules out
    // overlong forms, surrogates and code points past U+10FFFF (RFC 3629, table 3-7 of Unicode).
    qsizetype length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (qsizetype i = 1; i < length; ++i) {
        if (at + i >= size)
            return -1; // broken off by the end of the bytes
        const unsigned char byte = data[at + i];
        if (i == 1 ? (byte < low || byte > high) : !continuation(byte))
            return 0;
    }
    return length;
}

qsizetype ValidUtf8Prefix(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = Utf8SequenceAt(bytes, at);
        if (length < 0)
            return at;
        if (length == 0)
            return -1;
        at += length;
    }
    return at;
}

QString DecodeText(QByteArrayView bytes, bool cut)
{
    const QByteArrayView body = bytes.startsWith(ByteOrderMark) ? bytes.sliced(ByteOrderMark.size()) : bytes;
    const qsizetype whole = ValidUtf8Prefix(body);
    if (whole == body.size() || (cut && whole >= 0)) {
        // QString::fromUtf8 would drop a second mark too, which is a character of the text.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(body.first(whole));
    }
#ifdef Q_OS_WIN
    return QString::fromLocal8Bit(bytes);
#else
    return QString::fromLatin1(bytes);
#endif
}
