// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// How far a row that moves pixel by pixel has travelled, in whole device pixels, placed by a
// monotonic clock rather than by counting frames: each frame takes the whole pixels the time since
// the motion began has earned at its rate and carries the fraction, so a frame never stands a pixel
// or more behind where the clock says the row is. A frame moves at most one cell: a frame that
// comes late (a busy machine, a window being dragged) leaves the row behind rather than letting it
// jump, and the time lost is not made up.
class SmoothMotion
{
public:
    // What a frame shows: the whole cells the row has moved on since the frame before (0 or 1),
    // and how far into its first cell it stands.
    struct Step
    {
        int cells = 0;
        int offset = 0;
        bool operator==(const Step &) const = default;
    };

    // A cell's width and the rate, in device pixels; a change takes effect from where the row
    // stands now.
    void setPitch(int devicePixels, qint64 nowNs);
    void setRate(double devicePixelsPerSecond, qint64 nowNs);
    int pitch() const { return m_pitch; }
    double rate() const { return m_rate; }

    // From no travel, now.
    void start(qint64 nowNs);
    // Paused, the row holds its place, and the time until resume is not counted.
    void pause(qint64 nowNs);
    void resume(qint64 nowNs);
    bool isPaused() const { return m_paused; }

    Step advance(qint64 nowNs);
    qint64 travel() const { return m_travel; }
    // Where the clock says the row stands, in device pixels, fraction and all.
    double ideal(qint64 nowNs) const;

private:
    void rebase(qint64 nowNs);

    int m_pitch = 20;
    double m_rate = 20;
    qint64 m_originNs = 0;     // when the clock's travel was m_originTravel
    double m_originTravel = 0; // fraction and all
    qint64 m_travel = 0;       // as the last frame showed it
    bool m_paused = false;
};
