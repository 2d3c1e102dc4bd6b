// SPDX-License-Identifier: MIT
#pragma once

// Whether an X server answers at DISPLAY: a Wayland session may name one that is gone.
bool xServerAnswers();
