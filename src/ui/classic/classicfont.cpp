// SPDX-License-Identifier: MIT
#include "ui/classic/classicfont.h"

#include <QStringList>

// Builds the caption fonts from one ordered list of families, with a sans-serif hint for when none
// is installed. Sizes are set as fractional points, since 9.6 and 7.8 would not survive the
// integer setter.
QFont ClassicFont(qreal pointSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont ButtonFont()
{
    return ClassicFont(9.6);
}

QFont LabelFont()
{
    return ClassicFont(7.8);
}
