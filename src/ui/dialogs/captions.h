// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QString>

// The tips on the text tokens, shown beside every box where the banner's text is typed.
inline QString TipsCaption()
{
    return QCoreApplication::translate(
        "Captions", "Tips: Type /n for a full return. Type /t for the time. Type /d for the date.");
}
