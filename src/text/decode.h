// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>

// The characters of a text file's bytes. Bytes that are valid UTF-8 are read as UTF-8, without a
// byte-order mark at their start; any other bytes as one 8-bit character each (Latin-1; the
// system's 8-bit code page on Windows). Pure ASCII reads the same either way.
//
// cut says the bytes stop where a read was bounded, not where the file ends: a UTF-8 sequence
// broken off there neither makes the bytes invalid nor reaches the text.
QString DecodeText(QByteArrayView bytes, bool cut = false);

// The most bytes a file needs for its first chars characters: a byte-order mark, then four bytes
// each, the longest a character takes in UTF-8.
constexpr qsizetype BytesForChars(qsizetype chars)
{
    return 3 + 4 * chars;
}

// The length of the well-formed UTF-8 sequence that starts at bytes[at]: 1 to 4; 0 when none starts
// there; -1 when one starts but the bytes end before it does.
qsizetype Utf8SequenceAt(QByteArrayView bytes, qsizetype at);

// Whether bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
// Returns how many bytes from the start form whole sequences; the rest, fewer than four, begin a
// sequence that bytes end too soon for. -1 when the bytes are not UTF-8.
qsizetype ValidUtf8Prefix(QByteArrayView bytes);
