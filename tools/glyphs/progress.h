// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>

// "1200 of 57000 characters" on one line of standard error, rewritten in place as the work goes
// on, when standard error is a terminal; nothing when it is not, so that logs and pipes get only
// the summary.
class Progress
{
public:
    explicit Progress(qsizetype total);
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    ~Progress() { finish(); }

    void step();
    // Clears the line, if one was shown.
    void finish();

private:
    qsizetype m_total;
    qsizetype m_done = 0;
    bool m_terminal;
    bool m_shown = false;
    QElapsedTimer m_sinceShown;
};
