// SPDX-License-Identifier: MIT
#pragma once

#include "banner/cellrow.h"

#include <QSet>
#include <QString>
#include <QStringList>

// A cell row that remembers which file each cell shows (by file name, without the folder) and
// fails on demand for chosen file names.
class FakeRow : public CellRow
{
public:
    explicit FakeRow(int cells = CellCount);

    int cellCount() const override { return int(m_cells.size()); }
    void setCellCount(int cells) override { m_cells.resize(cells); }
    void setShift(int devicePixels) override { shift = devicePixels; }
    int devicePitch() const override { return pitch; }

    int shift = 0;  // device pixels, as the row was last told
    int pitch = 20; // a cell's device pixels

    void beginFrame() override
    {
        if (frameDepth++ == 0)
            ++frames;
    }
    void endFrame() override { --frameDepth; }
    bool setCellPicture(int cellIndex, const QString &path) override;

    // The row as one string per cell: the file name shown, or "" for a cell never drawn.
    QStringList cells() const { return m_cells; }
    // The row as characters: a space for the blank glyph, the character for "A.bmp", "_a.bmp" and
    // "U+00E9.bmp", '?' for anything else and '-' for a cell never drawn.
    QString text() const;
    // The cells shown: all but the one a smooth row has coming in at the right.
    QString shownText(int cells) const { return text().left(cells); }

    QSet<QString> missing; // file names that fail to load
    int loads = 0;
    int outOfRange = 0; // calls for a cell outside the row
    QStringList paths;  // every path asked for, in order
    // Every call as the cell's index and the character its file draws (as text() writes it, but
    // '.' for the blank glyph), in order: "19A", "0.".
    QStringList calls;
    int frames = 0; // outermost frames begun
    int frameDepth = 0;
    int loadsOutsideFrames = 0;

    // The character text() writes for a file name.
    static QChar characterOf(const QString &name);

private:
    QStringList m_cells;
};
