// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>

struct BannerState
{
    enum Mode : std::int16_t { Stopped = 0, Entering = 1, Crossing = 2, Leaving = 3 };

    std::int16_t speed = 0; // tick interval in milliseconds
    std::int16_t mode = Stopped;
    std::int16_t position = 0; // the current phase's counter
    QString vantreltext;       // the prepared text of this pass
};
