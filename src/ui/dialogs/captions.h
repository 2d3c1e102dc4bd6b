#pragma once

#include <QString>

// The tips on the text tokens, shown beside every box where the banner's text is typed.
inline constexpr char16_t TipsText[] =
    u"Tips: Type /n for a full return. Type /t for the time. Type /d for the date.";

inline QString TipsCaption()
{
    return QString::fromUtf16(TipsText);
}
