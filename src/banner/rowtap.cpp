// SPDX-License-Identifier: MIT
#include "banner/rowtap.h"

#include <algorithm>

// Passes calls on to the row it wraps, keeping its own record of cell paths and shift, and tells
// watchers when these change. Changes inside a frame only set a mark, which the outermost endFrame
// reports in one round; outside a frame each is told at once.
RowTap::RowTap(CellRow &row)
    : m_row(row)
    , m_paths(static_cast<std::size_t>(std::max(0, row.cellCount())))
{}

void RowTap::setCellCount(int cells)
{
    m_row.setCellCount(cells);
    // Read back because the row may settle on another count: PictureRow raises 0 to 1.
    const auto count = static_cast<std::size_t>(std::max(0, m_row.cellCount()));
    if (count == m_paths.size())
        return;
    m_paths.resize(count);
    changed();
}

void RowTap::setShift(int devicePixels)
{
    m_row.setShift(devicePixels);
    if (devicePixels == m_shift)
        return;
    m_shift = devicePixels;
    changed();
}

void RowTap::beginFrame()
{
    ++m_depth;
    m_row.beginFrame();
}

void RowTap::endFrame()
{
    m_row.endFrame();
    // Told after the row has ended its own frame; an unmatched call leaves the depth at 0.
    if (m_depth > 0 && --m_depth == 0 && m_dirty)
        tell();
}

bool RowTap::setCellPicture(int cellIndex, const QString &path)
{
    const bool shown = m_row.setCellPicture(cellIndex, path);
    // A cell whose file could not be read keeps what it showed, here as in the row.
    if (shown && cellIndex >= 0 && std::size_t(cellIndex) < m_paths.size()) {
        QString &held = m_paths[std::size_t(cellIndex)];
        if (held != path) {
            held = path;
            changed();
        }
    }
    return shown;
}

const QString &RowTap::cellPath(int cellIndex) const
{
    static const QString none;
    if (cellIndex < 0 || std::size_t(cellIndex) >= m_paths.size())
        return none;
    return m_paths[std::size_t(cellIndex)];
}

double RowTap::shiftInCells() const
{
    const int pitch = m_row.devicePitch();
    // Shift 3 at pitch 12 gives 0.25; shift 15 is held to 1.
    return pitch > 0 ? std::clamp(double(m_shift) / pitch, 0.0, 1.0) : 0.0;
}

int RowTap::watch(Watcher watcher)
{
    const int key = m_nextKey++;
    m_watchers.emplace_back(key, std::move(watcher));
    // Runs each time the list goes from empty to one watcher.
    if (m_watchers.size() == 1 && m_onWatched)
        m_onWatched();
    return key;
}

void RowTap::unwatch(int key)
{
    std::erase_if(m_watchers, [key](const auto &entry) { return entry.first == key; });
}

void RowTap::changed()
{
    m_dirty = true;
    if (m_depth == 0)
        tell();
}

void RowTap::tell()
{
    // Cleared first, so that a change made by a watcher inside a frame it leaves open stays
    // marked.
    m_dirty = false;
    ++m_serial;
    for (const auto &[key, watcher] : m_watchers)
        watcher();
}
