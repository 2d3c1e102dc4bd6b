// SPDX-License-Identifier: MIT
#include "banner/banner.h"

#include "banner/glyphname.h"

#include <algorithm>
#include <utility>

namespace {

// Scrolls a text leftwards over a row of picture cells, one character to a cell. Start fixes the
// width, prepares the text and blanks the row; while running, a Tick then draws one frame of the
// entering, crossing or leaving phase, and the last leaving frame goes through RestartCycle to the
// next pass. Texts that fill the row and shorter ones have separate steps, in which position
// counts differently. The steps draw through ShowChar and BlankCell, which get their file paths
// from glyphPaths. Width and text must be settled before the starting position and frame count are
// worked out.
std::int16_t narrow(int value)
{
    return static_cast<std::int16_t>(value);
}

} // namespace

Banner::Banner(BannerState &state, CellRow &row, FolderSource pictureFolder, TextPreparer prepareText)
    : m_state(state)
    , m_row(row)
    , m_pictureFolder(std::move(pictureFolder))
    , m_prepareText(std::move(prepareText))
{}

void Banner::ShowChar(std::int16_t cellNumber, std::int16_t charIndex)
{
    if (cellNumber < 1 || cellNumber > m_cells || charIndex < 1)
        return;
    // Measuring also refreshes m_chars, so it must come before the indexing below. An index past
    // the end selects the blank glyph, which the steps use to wipe the cell behind the text.
    const int length = textLength();
    const GlyphPaths &paths =
        glyphPaths(charIndex <= length ? char32_t(m_chars[charIndex - 1]) : NoCharacter);
    if (!paths.codePoint.isEmpty() && m_row.setCellPicture(cellNumber - 1, paths.codePoint))
        return;
    if (paths.named)
        m_row.setCellPicture(cellNumber - 1, *paths.named);
}

bool Banner::BlankCell(int cellIndex)
{
    if (cellIndex < 0 || cellIndex >= m_cells)
        return false;
    return m_row.setCellPicture(cellIndex, *glyphPaths(NoCharacter).named);
}

void Banner::followText()
{
    const QString &text = m_state.vantreltext;
    // Shared data means the same text: any change to either copy would have detached it.
    if (text.constData() == m_text.constData() && text.size() == m_text.size())
        return;
    // Holding this reference keeps the old buffer alive, so a new text cannot turn up at the same
    // address and pass for the old one.
    m_text = text;
    // A surrogate pair becomes one entry, so a letter followed by U+1F600 takes two cells, not
    // three.
    m_chars = text.toUcs4();
}

Banner::GlyphPaths Banner::makePaths(char32_t c) const
{
    const QString &folder = m_pathFolder;
    if (c == NoCharacter)
        return {{}, folder + BlankGlyph.toString()};
    const GlyphFiles files = GlyphFilesOf(c);
    GlyphPaths paths{{}, files.named ? std::optional<QString>(folder + *files.named) : std::nullopt};
    // An empty name must stay empty: with the folder in front, ShowChar would try to load the
    // folder itself.
    if (!files.codePoint.isEmpty())
        paths.codePoint = folder + files.codePoint;
    return paths;
}

// The reference returned is good only until the next call, which may clear or rehash the cache.
const Banner::GlyphPaths &Banner::glyphPaths(char32_t c)
{
    const QString folder = m_pictureFolder();
    if (folder != m_pathFolder) {
        // Set before any path is rebuilt, because makePaths reads the folder from here.
        m_pathFolder = folder;
        for (std::optional<GlyphPaths> &paths : m_asciiPaths)
            paths.reset();
        m_otherPaths.clear();
    }
    // No character uses slot 128, the last of 129; for other characters the slot matters only
    // below 128.
    const std::size_t slot = c == NoCharacter ? m_asciiPaths.size() - 1 : std::size_t(c);
    if (c < 128 || c == NoCharacter) {
        std::optional<GlyphPaths> &paths = m_asciiPaths[slot];
        if (!paths)
            paths = makePaths(c);
        return *paths;
    }
    // A text may hold any of a million characters: keep the paths of those met lately.
    if (m_otherPaths.size() >= 4096)
        m_otherPaths.clear();
    auto it = m_otherPaths.find(c);
    if (it == m_otherPaths.end())
        it = m_otherPaths.insert(c, makePaths(c));
    return *it;
}

bool Banner::BlankRow()
{
    const CellRow::Frame frame(m_row);
    for (int i = 0; i < m_cells; ++i) {
        if (!BlankCell(i))
            return false;
    }
    return true;
}

Banner::StartResult Banner::Start()
{
    // The width first: the text's gaps are as wide as the row it is prepared for.
    takeCellCount();
    if (!m_prepareText())
        return StartResult::TextFailed;
    // Set before blanking, so after NoBlankGlyph the banner still counts as running until the
    // owner calls Stop.
    m_state.mode = BannerState::Entering;
    if (!BlankRow())
        return StartResult::NoBlankGlyph;
    m_state.position = startPosition();
    m_blankBeforeEntering = false;
    m_pass = 0;
    beginPass();
    return StartResult::Started;
}

void Banner::beginPass()
{
    ++m_pass;
    m_framesShown = 0;
    m_passFrames = framesPerPass(m_state.position, textLength(), m_cells);
}

// Adds up the three phases, each at least one frame. With n = 20, a text of 25 entering at 20
// takes 20 + 5 + 20 = 45 frames; a text of 5 entering at 0 takes 5 + 15 + 4 = 24.
int Banner::framesPerPass(int p, int L, int n)
{
    if (L >= n)
        return std::max(1, p) + std::max(1, L - n) + n;
    return std::max(1, L - p) + (n - L) + std::max(1, L - 1);
}

void Banner::Stop()
{
    m_state.mode = BannerState::Stopped;
}

bool Banner::Tick()
{
    const CellRow::Frame frame(m_row);
    followText();
    if (isRunning()) {
        // Counted before the step, since a step that restarts the cycle sets the count back to 0
        // for the new pass.
        ++m_framesShown;
        if (m_blankBeforeEntering) {
            m_blankBeforeEntering = false;
            BlankRow();
        }
    }
    return isLongText() ? StepLong() : StepShort();
}

bool Banner::StepLong()
{
    switch (m_state.mode) {
    case BannerState::Entering:
        EnterLong();
        return true;
    case BannerState::Crossing:
        CrossLong();
        return true;
    case BannerState::Leaving:
        return LeaveLong();
    default:
        return true;
    }
}

bool Banner::StepShort()
{
    switch (m_state.mode) {
    case BannerState::Entering:
        EnterShort();
        return true;
    case BannerState::Crossing:
        CrossShort();
        return true;
    case BannerState::Leaving:
        return LeaveShort();
    default:
        return true;
    }
}

// A failing blank inside a step leaves that cell as it was and the banner goes on, as a missing
// character glyph does; only the blank at Start decides whether the banner can run at all.

void Banner::EnterLong()
{
    for (int k = m_state.position, j = 1; k <= m_cells; ++k, ++j)
        ShowChar(narrow(k), narrow(j));
    m_state.position = narrow(m_state.position - 1);
    if (m_state.position <= 0) {
        m_state.mode = BannerState::Crossing;
        // The last entering frame already showed the text from character 1, so crossing goes on
        // from character 2.
        m_state.position = 2;
    }
}

void Banner::CrossLong()
{
    const int length = textLength();
    for (int k = 1, j = m_state.position; k <= m_cells; ++k, ++j)
        ShowChar(narrow(k), narrow(j));
    m_state.position = narrow(m_state.position + 1);
    // The window stops where the text's last cells (all but the row's first two) end the text.
    if (m_state.position >= length - (m_cells - 2)) {
        m_state.mode = BannerState::Leaving;
        // Assigned outright because a text exactly as long as the row overshoots: with 20
        // characters in 20 cells, position has reached 3 and goes back to 2.
        m_state.position = narrow(length - (m_cells - 2));
    }
}

bool Banner::LeaveLong()
{
    const int length = textLength();
    const int last = length - m_state.position + 1;
    for (int k = 1, j = m_state.position; k <= last; ++k, ++j)
        ShowChar(narrow(k), narrow(j));
    // As a 0-based index, last is the cell just right of the text. In the final frame it is 0,
    // which leaves the row blank for the next entry.
    BlankCell(last);
    m_state.position = narrow(m_state.position + 1);
    if (m_state.position >= length + 2)
        return RestartCycle(narrow(m_cells));
    return true;
}

void Banner::EnterShort()
{
    const int length = textLength();
    const int first = m_cells - m_state.position;
    for (int k = 1; k <= first; ++k)
        BlankCell(k - 1);
    for (int k = first, j = 1; k <= m_cells; ++k, ++j)
        ShowChar(narrow(k), narrow(j));
    m_state.position = narrow(m_state.position + 1);
    if (m_state.position >= length) {
        m_state.mode = BannerState::Crossing;
        // At least 1, as a short text is narrower than the row, so the countdown in CrossShort
        // meets its test for exactly 0.
        m_state.position = narrow(m_cells - length);
    }
}

void Banner::CrossShort()
{
    const int length = textLength();
    const int last = m_state.position + length;
    // Runs one cell beyond the text: 5 characters at position 3 fill cells 3 to 7, and cell 8 gets
    // the blank glyph.
    for (int k = m_state.position, j = 1; k <= last; ++k, ++j)
        ShowChar(narrow(k), narrow(j));
    for (int i = last; i <= m_cells - 1; ++i)
        BlankCell(i);
    m_state.position = narrow(m_state.position - 1);
    if (m_state.position == 0) {
        m_state.mode = BannerState::Leaving;
        m_state.position = 1;
    }
}

bool Banner::LeaveShort()
{
    const int length = textLength();
    const int last = length - m_state.position;
    for (int k = 1, j = m_state.position + 1; k <= last; ++k, ++j)
        ShowChar(narrow(k), narrow(j));
    // An empty text makes last negative, hence the floor of 1.
    for (int k = std::max(last + 1, 1); k <= m_cells; ++k)
        BlankCell(k - 1);
    m_state.position = narrow(m_state.position + 1);
    if (m_state.position >= length)
        return RestartCycle(0);
    return true;
}

bool Banner::RestartCycle(std::int16_t p)
{
    m_state.mode = BannerState::Entering;
    m_state.position = p;
    takeCellCount();
    if (!m_prepareText())
        return false;
    // Entering from the other family's position would show the new text already filling the row
    // (a long one) or over a frozen copy of itself (a short one): such a pass begins as Start
    // begins one instead. The frame just shown stays as it is.
    const std::int16_t ownStart = startPosition();
    // After a long pass over 20 cells p is 20; a next text of 5 characters starts at 0, so the row
    // is blanked first. A long text after a change of width differs too, since p is the old width.
    if (ownStart != p) {
        m_state.position = ownStart;
        m_blankBeforeEntering = true;
    }
    beginPass();
    return true;
}

void Banner::takeCellCount()
{
    if (m_requestedCells) {
        m_row.setCellCount(std::clamp(*m_requestedCells, 1, int(CellRow::MaxCellCount)));
        m_requestedCells.reset();
    }
    // Read back from the row, which may have kept its own number.
    m_cells = std::clamp(m_row.cellCount(), 1, int(CellRow::MaxCellCount));
}

std::int16_t Banner::startPosition()
{
    return isLongText() ? narrow(m_cells) : 0;
}
