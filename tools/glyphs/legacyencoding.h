// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>
#include <vector>

// The Unicode characters of the codes of a legacy character set, as X fonts name it by their
// CHARSET_REGISTRY and CHARSET_ENCODING: a single-byte set (ISO8859 and 5, KOI8 and R, MICROSOFT
// and CP1251, JISX0201.1976 and 0) or one of the 94 by 94 sets of Japanese, Chinese and Korean,
// whose two bytes a font gives as one code (0x2121 to 0x7E7E).
class LegacyEncoding
{
public:
    // Nothing for a character set this tool does not know.
    static std::optional<LegacyEncoding> forCharset(const QString &registry, const QString &encoding);

    // The character of a code; 0 for a code the set leaves undefined or does not have.
    char32_t toUnicode(quint32 code) const { return code < m_table.size() ? m_table[code] : 0; }

private:
    std::vector<char32_t> m_table;
};
