// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QRect>

// The program's captions are laid out for "MS Sans Serif". Where it is missing, the nearest sans
// with the same widths stands in (Liberation Sans on Linux), then DejaVu Sans, which every Qt
// system has, so the choice does not drift with whatever fonts happen to be installed.
QFont ClassicFont(qreal pointSize, bool bold = true);

// Bold 9.6 point, for buttons.
QFont ButtonFont();
// Bold 7.8 point, for labels and option buttons.
QFont LabelFont();

// Converts the layout unit (1440 twips to the inch) to logical pixels at 96 dpi, rounding.
constexpr int Twips(int twips)
{
    return (twips + (twips >= 0 ? 7 : -7)) / 15;
}

// A control's rectangle given in twips, in logical pixels.
constexpr QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}
