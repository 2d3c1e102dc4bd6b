// SPDX-License-Identifier: MIT
#include "banner/kerneltimer.h"

// No kernel timer on this system: never valid, so its user keeps its own deadlines.

KernelTimer::KernelTimer(QObject *parent)
    : QObject(parent)
{}

KernelTimer::~KernelTimer() = default;

bool KernelTimer::start(int)
{
    return false;
}

void KernelTimer::stop() {}

void KernelTimer::release() {}
