// SPDX-License-Identifier: MIT
#pragma once

#include "banner/bannerstate.h"
#include "banner/cellrow.h"

#include <QHash>
#include <QList>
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

    Banner(BannerState &state, CellRow &row, FolderSource pictureFolder, TextPreparer prepareText);

    // Shows character charIndex (1-based) of the text in cell number cellNumber (1-based).
    // Anything that goes wrong leaves the cell as it was. A character the glyph names do not cover
    // is drawn from its code-point file ("U+00E9.bmp") where the folder has one that draws.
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

    // The cells the sequencer moves the text across: a text of at least this many characters is a
    // long one. A new number is given to the row when the next pass begins (or at Start), so that
    // no pass changes its width; a row that cannot take it keeps its own.
    int cells() const { return m_cells; }
    void setCellCount(int cells) { m_requestedCells = cells; }

    // Frames of a pass over a row of n cells that enters at position p with a text of length L.
    // Every pass enters where its own family starts (n for a long text, 0 for a short one).
    static int framesPerPass(int p, int L, int n = CellRow::CellCount);

private:
    bool StepLong();
    bool StepShort();

    void EnterLong();
    void CrossLong();
    bool LeaveLong();
    void EnterShort();
    void CrossShort();
    bool LeaveShort();

    bool RestartCycle(std::int16_t p);

    // The starting position of a pass for the text now prepared.
    std::int16_t startPosition();
    bool isLongText() { return textLength() >= m_cells; }
    void takeCellCount();
    void beginPass();

    // The text's characters (code points), one a cell; kept in step with the prepared text, which
    // the owner's preparation replaces.
    void followText();
    int textLength()
    {
        followText();
        return static_cast<int>(m_chars.size());
    }

    // Where the glyph of a character (or of no character: past the end of the text) is looked for
    // in the picture folder as it is now: its code-point file first, for a character the glyph
    // names do not cover, then the named glyph, if it has one.
    struct GlyphPaths
    {
        QString codePoint;
        std::optional<QString> named;
    };
    static constexpr char32_t NoCharacter = 0xFFFFFFFF;
    const GlyphPaths &glyphPaths(char32_t c);
    GlyphPaths makePaths(char32_t c) const;

    BannerState &m_state;
    CellRow &m_row;
    FolderSource m_pictureFolder;
    TextPreparer m_prepareText;
    QString m_text;      // the prepared text m_chars was taken from, sharing its data
    QList<uint> m_chars; // as QString::toUcs4 gives them
    // Glyph paths built for m_pathFolder: one per ASCII character and one, last, for no character,
    // then any other character met. The folder is still read at every load; these are rebuilt
    // when it differs.
    QString m_pathFolder;
    std::array<std::optional<GlyphPaths>, 129> m_asciiPaths;
    QHash<char32_t, GlyphPaths> m_otherPaths;
    int m_cells = CellRow::CellCount;
    std::optional<int> m_requestedCells;
    int m_pass = 0;
    // Set when a pass's text is of the other family than the one before: its first frame blanks
    // the row, as Start does, since the row holds what the other family's last frame left.
    bool m_blankBeforeEntering = false;
    int m_passFrames = 0;
    int m_framesShown = 0;
};
