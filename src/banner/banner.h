#pragma once

#include "banner/bannerstate.h"
#include "banner/cellrow.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The banner engine: draws characters of the prepared text into the cell row and moves the text
// across it one frame per tick. It runs the banner's lifecycle (Start, the steps, the restart of
// each pass, Stop) over a BannerState that its owner keeps and reads: mode and position change only
// here.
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

    enum class StartResult {
        Started,
        TextFailed,   // the text source could not be read; nothing changed
        NoBlankGlyph, // the row could not be blanked; it may be partly blank
    };
    // Puts the sequencer in its first frame: prepares the text, blanks the row, and enters from the
    // text's own starting position. On a failure the owner must Stop.
    StartResult Start();
    // Back to the stopped mode at once; the row keeps its last frame.
    void Stop();
    bool isRunning() const { return m_state.mode != BannerState::Stopped; }

    // One frame. False when the next pass could not be prepared: the owner must stop the banner.
    bool Tick();

    // The pass now running: its number since Start (the first is 1), the frames it takes, and how
    // many of them have been shown. A pass ends on the frame that restarts the cycle.
    int pass() const { return m_pass; }
    int passFrames() const { return m_passFrames; }
    int framesShown() const { return m_framesShown; }

    // Frames of a pass that enters at position p with a text of length L. A pass usually enters
    // where its own family starts (20 for a long text, 0 for a short one); after a restart it
    // enters where the previous text's family starts, and only its entering phase differs.
    static int framesPerPass(int p, int L);

private:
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
    void beginPass();

    int textLength() const { return static_cast<int>(m_state.vantreltext.size()); }
    // The path of the glyph that shows ch (one UTF-16 unit, or empty) in the picture folder as it
    // is now; nothing when ch has no glyph.
    std::optional<QString> glyphPath(QStringView ch);

    BannerState &m_state;
    CellRow &m_row;
    FolderSource m_pictureFolder;
    TextPreparer m_prepareText;
    // Glyph paths built for m_pathFolder: one per ASCII character and one, last, for the empty
    // string. The folder is still read at every load; these are rebuilt when it differs.
    QString m_pathFolder;
    std::array<QString, 129> m_asciiPaths;
    int m_pass = 0;
    int m_passFrames = 0;
    int m_framesShown = 0;
};
