// SPDX-License-Identifier: MIT
#include "glyphs/progress.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr qint64 IntervalMs = 100;

} // namespace

Progress::Progress(qsizetype total)
    : m_total(total)
    , m_terminal(::isatty(STDERR_FILENO) == 1)
{
    m_sinceShown.start();
}

void Progress::step()
{
    ++m_done;
    // The first step shows at once, so that the line is there however quick the rest is.
    if (!m_terminal || (m_shown && m_sinceShown.elapsed() < IntervalMs))
        return;
    m_sinceShown.restart();
    m_shown = true;
    std::fprintf(stderr, "\rvantrel-glyphs: %lld of %lld characters", static_cast<long long>(m_done),
                 static_cast<long long>(m_total));
    std::fflush(stderr);
}

void Progress::finish()
{
    if (!m_shown)
        return;
    m_shown = false;
    // Back to the start of the line, and clear it for what comes next.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}
