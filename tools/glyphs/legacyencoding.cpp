// SPDX-License-Identifier: MIT
#include "glyphs/legacyencoding.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

namespace {

// ISO 8859-16 (Latin-10, South-Eastern Europe), which the ICU data Qt decodes with lacks: where
// its upper half differs from Latin-1.
struct Difference
{
    quint8 code;
    char16_t unicode;
};
constexpr Difference Latin10[] = {
    {0xA1, 0x0104}, {0xA2, 0x0105}, {0xA3, 0x0141}, {0xA4, 0x20AC}, {0xA5, 0x201E}, {0xA6, 0x0160},
    {0xA8, 0x0161}, {0xAA, 0x0218}, {0xAC, 0x0179}, {0xAE, 0x017A}, {0xAF, 0x017B}, {0xB2, 0x010C},
    {0xB3, 0x0142}, {0xB4, 0x017D}, {0xB5, 0x201D}, {0xB8, 0x017E}, {0xB9, 0x010D}, {0xBA, 0x0219},
    {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}, {0xBF, 0x017C}, {0xC3, 0x0102}, {0xC5, 0x0106},
    {0xD0, 0x0110}, {0xD1, 0x0143}, {0xD5, 0x0150}, {0xD7, 0x015A}, {0xD8, 0x0170}, {0xDD, 0x0118},
    {0xDE, 0x021A}, {0xE3, 0x0103}, {0xE5, 0x0107}, {0xF0, 0x0111}, {0xF1, 0x0144}, {0xF5, 0x0151},
    {0xF7, 0x015B}, {0xF8, 0x0171}, {0xFD, 0x0119}, {0xFE, 0x021B},
};

// The name Qt's decoders know a single-byte set by; empty for one this tool does not map.
QString decoderName(const QString &registry, const QString &encoding)
{
    const QString r = registry.toUpper();
    const QString e = encoding.toUpper();
    if (r == u"ISO8859" && e != u"16") {
        bool ok = false;
        const int part = e.toInt(&ok);
        // 12 was never published; 16 has a table of its own above.
        return ok && part >= 1 && part <= 15 && part != 12 ? QStringLiteral("ISO-8859-") + e : QString();
    }
    if (r == u"KOI8" && (e == u"R" || e == u"U"))
        return QStringLiteral("KOI8-") + e;
    if ((r == u"MICROSOFT" || r == u"WINDOWS") && e.startsWith(u"CP125") && e.size() == 6)
        return QStringLiteral("windows-") + e.mid(2);
    if (r == u"ASCII" || (r == u"ISO646.1991" && e == u"IRV"))
        return QStringLiteral("US-ASCII");
    return QString();
}

// The EUC encoding that carries a 94 by 94 set in bytes with the high bit set; empty for none.
QString eucName(const QString &registry)
{
    const QString r = registry.toUpper();
    if (r == u"JISX0208.1983" || r == u"JISX0208.1990")
        return QStringLiteral("EUC-JP");
    if (r == u"GB2312.1980")
        return QStringLiteral("GB2312");
    if (r == u"KSC5601.1987")
        return QStringLiteral("EUC-KR");
    return QString();
}

char32_t single(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    // A code the set leaves undefined decodes to the replacement character.
    return points.size() == 1 && points.front() != QChar::ReplacementCharacter ? points.front() : 0;
}

} // namespace

std::optional<LegacyEncoding> LegacyEncoding::forCharset(const QString &registry, const QString &encoding)
{
    LegacyEncoding set;
    set.m_table.assign(256, 0);
    if (registry.compare(u"ISO8859", Qt::CaseInsensitive) == 0 && encoding == u"16") {
        for (char32_t code = 0; code < 256; ++code)
            set.m_table[code] = code;
        for (const Difference &d : Latin10)
            set.m_table[d.code] = d.unicode;
        return set;
    }
    // JIS X 0201: ASCII with the yen sign and the overline, and the half-width katakana above.
    if (registry.compare(u"JISX0201.1976", Qt::CaseInsensitive) == 0 && encoding == u"0") {
        for (char32_t code = 0; code < 0x80; ++code)
            set.m_table[code] = code;
        set.m_table[0x5C] = 0x00A5;
        set.m_table[0x7E] = 0x203E;
        for (char32_t code = 0xA1; code <= 0xDF; ++code)
            set.m_table[code] = 0xFF61 + (code - 0xA1);
        return set;
    }
    if (const QString euc = eucName(registry); !euc.isEmpty()) {
        QStringDecoder decoder(euc.toLatin1().constData(), QStringDecoder::Flag::Stateless);
        if (!decoder.isValid())
            return std::nullopt;
        set.m_table.assign(0x7F7F, 0);
        for (int high = 0x21; high <= 0x7E; ++high) {
            for (int low = 0x21; low <= 0x7E; ++low) {
                const char bytes[] = {char(high | 0x80), char(low | 0x80)};
                set.m_table[std::size_t(high << 8 | low)] = single(decoder(QByteArrayView(bytes, 2)));
            }
        }
        return set;
    }
    const QString name = decoderName(registry, encoding);
    if (name.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(name.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    for (int code = 0; code < 256; ++code)
        set.m_table[std::size_t(code)] = single(decoder(QByteArray(1, char(code))));
    return set;
}
