#pragma once

#include "bannerstate.h"
#include "cellrow.h"

#include <QString>

#include <cstdint>
#include <functional>

// The banner engine: draws characters of the prepared text into the cell row and moves the text
// across it one frame per tick. It owns no state of its own; the window owns BannerState.
class Banner
{
public:
    // The picture folder, read afresh at every load; it ends with a directory separator.
    using FolderSource = std::function<QString()>;
    // Prepares the next pass's text into the state's vantreltext; false when the source failed.
    using TextPreparer = std::function<bool()>;

    static constexpr int LongTextLength = CellRow::CellCount;

    Banner(BannerState &state, CellRow &row, FolderSource pictureFolder, TextPreparer prepareText);

    // Shows character charIndex (1-based) of the text in cell number cellNumber (1-based).
    // Anything that goes wrong leaves the cell as it was.
    void ShowChar(std::int16_t cellNumber, std::int16_t charIndex);
    // Shows the blank glyph in a cell (0-based); false when it could not be loaded.
    bool BlankCell(int cellIndex);
    // Blanks every cell from the left; false at the first cell that could not be blanked.
    bool BlankRow();

    // One frame. False when the next pass could not be prepared: the owner must stop the banner.
    bool Tick();

    bool StepLong();
    bool StepShort();

    void EnterLong();
    void CrossLong();
    bool LeaveLong();
    void EnterShort();
    void CrossShort();
    bool LeaveShort();

    bool RestartCycle(std::int16_t startPosition);

    // The starting position of a pass for the text now prepared.
    std::int16_t startPosition() const;

private:
    int textLength() const { return static_cast<int>(m_state.vantreltext.size()); }

    BannerState &m_state;
    CellRow &m_row;
    FolderSource m_pictureFolder;
    TextPreparer m_prepareText;
};
