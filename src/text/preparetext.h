// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// The longest prepared text the banner can carry, in characters (code points, one to a cell, see
// text/characters.h): its 16-bit pass counter runs up to length + 2, which must stay within 32767.
inline constexpr qsizetype MaxTextLength = 32765;

inline constexpr QStringView ReturnToken = u"/n";
inline constexpr QStringView DateToken = u"/d";
inline constexpr QStringView TimeToken = u"/t";
inline constexpr QStringView DateFormat = u"m/d/yyyy";
inline constexpr QStringView TimeFormat = u"h:mm AM/PM";

using Clock = std::function<QDateTime()>;

enum class Source { File, Text };

// How the date and time tokens are written: month/day/year and h:mm AM/PM, whatever the desktop's
// language, unless given Qt's QDate and QTime format strings, or the desktop's short formats.
struct StampFormats
{
    QString date;        // a QDate format; empty: DateFormat
    QString time;        // a QTime format; empty: TimeFormat
    bool locale = false; // the desktop's short formats where no format is given

    bool operator==(const StampFormats &) const = default;
};

// What the main window's controls hold when a pass is prepared.
struct TextInputs
{
    Source source = Source::Text;
    QString typedText; // line breaks as CR LF
    QString filePath;
    // A typed text handed over to be shown as given: its tokens are not expanded.
    bool literal = false;
    StampFormats stamps{};
    // The cells of the row the text is prepared for: a "/n" is a gap of as many blanks.
    int rowCells = 20;
};

// The file's text as DecodeText reads it (UTF-8 when its bytes are, 8-bit otherwise), through the
// shared file channel, which is closed again before this returns. With maxChars not negative, no
// more is read than the first maxChars characters can take, BytesForChars(maxChars) bytes; the
// text may hold more characters than that when they took fewer bytes. Nothing when the file cannot
// be opened or read.
std::optional<QString> ReadSourceFile(const QString &path, qsizetype maxChars = -1);

// Each "/n" present in the text becomes a row's width (20) of spaces.
void ExpandReturns(QString &text, int rowCells = 20);

// Each token present in the text becomes the clock's reading, taken at that replacement and
// formatted by one of DateFormat or TimeFormat.
void ExpandStamp(QString &text, QStringView token, QStringView format, const Clock &clock);

QString FormatStamp(const QDateTime &when, QStringView format);
// The token's text at when, as formats write it (token: DateToken or TimeToken).
QString FormatStamp(const QDateTime &when, QStringView token, const StampFormats &formats);

// Builds the text for one pass: taken from its source, normalized to NFC (NfcText), tokens
// expanded (returns, dates, times) unless the typed text is literal, and cut to MaxTextLength
// characters. Leaves vantreltext
// untouched and returns false when the source file cannot be read.
bool PrepareText(const TextInputs &inputs, const Clock &clock, QString &vantreltext);

// A text edit hands out lone LFs; the banner's text carries CR LF, as typed text always did.
QString TypedTextWithCrLf(const QString &plainText);
