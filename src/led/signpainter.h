// SPDX-License-Identifier: MIT
#pragma once

#include "led/led.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <vector>

namespace Led {

// What the banner's row shows at one frame, taken on the row's thread so that a sign can be drawn
// from it on another.
struct RowFrame
{
    std::vector<QString> paths; // each cell's glyph file, as the run drew it; empty: never drawn
    int shown = 0;              // the cells the window shows; a smooth row holds one more at the right
    double shift = 0;           // the share of a cell the row stands moved to the left, 0 up to 1
    quint64 serial = 0;
};

// Draws a sign's picture from the row: each cell's glyph from a set made for the sign, by the same
// file name, or where the set has none (or there is no set) the row's own picture, made as high as
// the sign where it is higher.
//
// The sign's right edge is the row's right edge: the banner's text comes in at the right, so every
// pass starts on the sign when it starts in the banner and each glyph comes in with it, at the same
// cells a second. A narrower sign shows the row's right end (and goes dark as a pass's tail leaves
// that end, a little before the banner's row is empty); a wider one shows the whole row at its right,
// dark to its left, as a window shows nothing beyond the row's left edge.
class SignPainter
{
public:
    SignPainter(int width, int height, QString glyphFolder);

    Picture paint(const RowFrame &frame);
    // A cell's width on the sign, from the blank glyph of the set the row draws from.
    int pitch(const RowFrame &frame);

private:
    const QImage &glyph(const QString &path);

    int m_width;
    int m_height;
    QString m_folder; // with its trailing separator; empty: none
    QHash<QString, QImage> m_glyphs;
};

} // namespace Led
