// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QList>

class QWidget;

// The window's controls have fixed sizes in twips, laid out for text at 96 dots per inch. A font
// given in points grows with the desktop's font DPI and would no longer fit, so captions are drawn
// in the pixel size the font has at 96 dpi, made smaller only where a style leaves a control too
// little room for it.

// The font at the pixel size its point size has at 96 dpi (a font already in pixels as it is).
QFont DesignFont(const QFont &font);

// Whether the control shows its caption (or, for a one-line field, its text inside the frame)
// whole, in its present font, size and style.
bool captionFits(const QWidget &control);

// Gives every control the same font, the design's at 96 dpi, shrunk a pixel at a time until the
// caption of each of them fits, down to a smallest legible size. Controls of one kind are fitted
// together so that they stay alike.
void fitCaptions(const QList<QWidget *> &controls, const QFont &design);
