// SPDX-License-Identifier: MIT
#pragma once

#include "banner/cellrow.h"

#include <QString>

#include <functional>
#include <vector>

// A cell row that passes everything on to the row it wraps and remembers what each cell shows, so
// that others (a mirror in a browser, an LED sign) can follow the row frame for frame without a
// window. Watchers are told once a frame has ended, or after a load made outside any frame.
class RowTap : public CellRow
{
public:
    explicit RowTap(CellRow &row);

    int cellCount() const override { return m_row.cellCount(); }
    void setCellCount(int cells) override;
    int devicePitch() const override { return m_row.devicePitch(); }
    void setShift(int devicePixels) override;
    void beginFrame() override;
    void endFrame() override;
    bool setCellPicture(int cellIndex, const QString &path) override;

    // The glyph file a cell shows, as the row was given it; empty for a cell never drawn.
    const QString &cellPath(int cellIndex) const;
    // How far left of their places the cells stand, in device pixels of devicePitch() each cell.
    int shift() const { return m_shift; }
    // The shift as a share of a cell, 0 up to 1.
    double shiftInCells() const;
    // Counts the frames that changed something, from 1; 0 before the first.
    quint64 serial() const { return m_serial; }

    using Watcher = std::function<void()>;
    // Returns a key for unwatch(). A watcher must not add or remove watchers while it is told.
    int watch(Watcher watcher);
    void unwatch(int key);
    // Whether anyone follows the row: its frames are seen then even where the row itself is not.
    bool isWatched() const { return !m_watchers.empty(); }
    // Told when the first watcher comes.
    void setOnWatched(std::function<void()> told) { m_onWatched = std::move(told); }

private:
    void changed();
    void tell();

    CellRow &m_row;
    std::vector<QString> m_paths;
    int m_shift = 0;
    int m_depth = 0;
    bool m_dirty = false;
    quint64 m_serial = 0;
    int m_nextKey = 1;
    std::vector<std::pair<int, Watcher>> m_watchers;
    std::function<void()> m_onWatched;
};
