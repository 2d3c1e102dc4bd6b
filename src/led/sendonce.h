// SPDX-License-Identifier: MIT
#pragma once

#include "led/led.h"

#include <QString>

namespace Led {

// Sends one picture to target and returns: for a command-line tool, which may wait for the host's
// address. What went wrong, or nothing.
QString sendOnce(const Target &target, const Picture &picture);

} // namespace Led
