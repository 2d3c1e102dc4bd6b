// SPDX-License-Identifier: MIT
#include "banner/smoothmotion.h"

#include <algorithm>
#include <cmath>

void SmoothMotion::setPitch(int devicePixels, qint64 nowNs)
{
    devicePixels = std::max(1, devicePixels);
    if (devicePixels == m_pitch)
        return;
    rebase(nowNs);
    // The row stands as far into its cell as before, by the cell's new width.
    const double scale = double(devicePixels) / m_pitch;
    m_travel = m_travel / m_pitch * devicePixels + qint64(double(m_travel % m_pitch) * scale);
    m_originTravel = std::max(double(m_travel), m_originTravel * scale);
    m_pitch = devicePixels;
}

void SmoothMotion::setRate(double devicePixelsPerSecond, qint64 nowNs)
{
    devicePixelsPerSecond = std::max(0.0, devicePixelsPerSecond);
    if (devicePixelsPerSecond == m_rate)
        return;
    rebase(nowNs);
    m_rate = devicePixelsPerSecond;
}

void SmoothMotion::start(qint64 nowNs)
{
    m_originNs = nowNs;
    m_originTravel = 0;
    m_travel = 0;
    m_paused = false;
}

void SmoothMotion::pause(qint64 nowNs)
{
    if (m_paused)
        return;
    // What the time until now earned is kept, but not shown until the next frame.
    m_originTravel = ideal(nowNs);
    m_paused = true;
}

void SmoothMotion::resume(qint64 nowNs)
{
    if (!m_paused)
        return;
    m_paused = false;
    m_originNs = nowNs;
}

double SmoothMotion::ideal(qint64 nowNs) const
{
    if (m_paused)
        return m_originTravel;
    return m_originTravel + double(std::max<qint64>(0, nowNs - m_originNs)) * m_rate / 1e9;
}

void SmoothMotion::rebase(qint64 nowNs)
{
    if (m_paused)
        return;
    // What was earned so far, its fraction too, stays earned at the new rate or pitch.
    m_originTravel = ideal(nowNs);
    m_originNs = nowNs;
}

SmoothMotion::Step SmoothMotion::advance(qint64 nowNs)
{
    const qint64 before = m_travel;
    qint64 earned = qint64(std::floor(ideal(nowNs)));
    if (earned - before > m_pitch) {
        // Too late a frame: one cell on, and the clock starts again from here.
        earned = before + m_pitch;
        if (!m_paused) {
            m_originTravel = double(earned);
            m_originNs = nowNs;
        }
    }
    m_travel = std::max(before, earned);
    return {int(m_travel / m_pitch - before / m_pitch), int(m_travel % m_pitch)};
}
