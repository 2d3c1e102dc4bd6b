// SPDX-License-Identifier: MIT
#include "text/preparetext.h"

#include "text/characters.h"
#include "text/decode.h"
#include "text/filechannel.h"

#include <QLocale>

namespace {

// One left-to-right scan over the text as it stood when the scan began: each exact two-character
// match is replaced and the scan resumes after the token in the original, so replacement text is
// never searched again.
template<typename Replacement>
void ReplaceToken(QString &text, QStringView token, Replacement replacement)
{
    const qsizetype first = text.indexOf(token);
    if (first < 0)
        return;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype from = 0;
    for (qsizetype at = first; at >= 0; at = text.indexOf(token, from)) {
        out.append(QStringView(text).sliced(from, at - from));
        out.append(replacement());
        from = at + token.size();
    }
    out.append(QStringView(text).sliced(from));
    text = std::move(out);
}

} // namespace

std::optional<QString> ReadSourceFile(const QString &path, qsizetype maxChars)
{
    FileChannel &channel = FileChannel::one();
    channel.close();
    if (!channel.open(path))
        return std::nullopt;
    ChannelGuard closeOnReturn;
    return channel.readText(maxChars < 0 ? -1 : BytesForChars(maxChars));
}

void ExpandReturns(QString &text, int rowCells)
{
    const QString gap(rowCells, u' ');
    ReplaceToken(text, ReturnToken, [&gap] { return gap; });
}

QString FormatStamp(const QDateTime &when, QStringView format)
{
    // Fixed US forms, whatever the user's locale: month/day/year and the 12-hour clock.
    const QLocale c = QLocale::c();
    if (format == DateFormat)
        return c.toString(when.date(), u"M/d/yyyy");
    if (format == TimeFormat)
        return c.toString(when.time(), u"h:mm AP");
    return {};
}

void ExpandStamp(QString &text, QStringView token, QStringView format, const Clock &clock)
{
    ReplaceToken(text, token, [&] { return FormatStamp(clock(), format); });
}

QString FormatStamp(const QDateTime &when, QStringView token, const StampFormats &formats)
{
    const bool date = token == DateToken;
    const QString &given = date ? formats.date : formats.time;
    // The user's own formats, in the desktop's language (month and day names).
    if (!given.isEmpty())
        return date ? QLocale().toString(when.date(), given) : QLocale().toString(when.time(), given);
    if (formats.locale)
        return date ? QLocale().toString(when.date(), QLocale::ShortFormat)
                    : QLocale().toString(when.time(), QLocale::ShortFormat);
    return FormatStamp(when, date ? DateFormat : TimeFormat);
}

bool PrepareText(const TextInputs &inputs, const Clock &clock, QString &vantreltext)
{
    // Every expansion makes the text longer, so the first MaxTextLength characters of the result
    // depend only on the normalized source's first MaxTextLength + 1 (a token may straddle the
    // cut). Normalizing comes first, as the user reads the text: "/n" and a combining tilde is a
    // slash and an n with a tilde by then, no token.
    constexpr qsizetype sourceLimit = MaxTextLength + 1;
    std::optional<QString> content;
    if (inputs.source == Source::File) {
        // As much as can still fill the limit once composed: loose jamo, say, three to a syllable.
        content = ReadSourceFile(inputs.filePath, sourceLimit * MaxCodePointsPerNfcChar);
        if (!content)
            return false;
    }
    QString text = NfcText(content ? *content : inputs.typedText, sourceLimit);
    text.truncate(LeftCodePoints(text, sourceLimit).size());
    if (!inputs.literal || inputs.source == Source::File) {
        ExpandReturns(text, inputs.rowCells);
        for (const QStringView token : {DateToken, TimeToken})
            ReplaceToken(text, token, [&] { return FormatStamp(clock(), token, inputs.stamps); });
    }
    text.truncate(LeftCodePoints(text, MaxTextLength).size());
    vantreltext = std::move(text);
    return true;
}

QString TypedTextWithCrLf(const QString &plainText)
{
    QString text = plainText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}
