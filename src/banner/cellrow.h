// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The row of picture cells the banner draws into, indexed 0 to cellCount() - 1 from the left.
class CellRow
{
public:
    // The design's row; a row may hold any number of cells from 1 to MaxCellCount.
    static constexpr int CellCount = 20;
    static constexpr int MaxCellCount = 1000;
    // A cell's width at design size, in pixels.
    static constexpr int DesignPitch = 20;

    virtual ~CellRow() = default;

    // How many cells the row has; a row that can hold another number takes it when asked.
    virtual int cellCount() const { return CellCount; }
    virtual void setCellCount(int cells) { (void)cells; }

    // A cell's width on the device, and how far left of their places the cells are shown: a row
    // that moves pixel by pixel shows its cells shifted, one more cell at the right coming in.
    virtual int devicePitch() const { return DesignPitch; }
    virtual void setShift(int devicePixels) { (void)devicePixels; }

    // The loads of one frame come between these two calls, so that a file read for one cell can
    // stand for every other cell of the frame that shows it. Frames may nest; the outermost counts.
    virtual void beginFrame() {}
    virtual void endFrame() {}

    // One frame of a row: its loads are those made while this lives.
    class Frame
    {
    public:
        explicit Frame(CellRow &row)
            : m_row(row)
        {
            m_row.beginFrame();
        }
        ~Frame() { m_row.endFrame(); }
        Frame(const Frame &) = delete;
        Frame &operator=(const Frame &) = delete;

    private:
        CellRow &m_row;
    };

    // Reads the picture file at path and shows it in the cell. When the file cannot be read as a
    // picture, the cell keeps what it showed and the call returns false.
    virtual bool setCellPicture(int cellIndex, const QString &path) = 0;
};
