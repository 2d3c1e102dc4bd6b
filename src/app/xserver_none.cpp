// SPDX-License-Identifier: MIT
#include "app/xserver.h"

bool xServerAnswers()
{
    return false;
}
