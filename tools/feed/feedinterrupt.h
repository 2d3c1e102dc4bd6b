// SPDX-License-Identifier: MIT
#pragma once

// A request to end, set from a signal handler and read by the parsers between slices of their
// work, so that a signal that comes while a large document is read takes effect at once.
namespace Feed {

// Async-signal-safe.
void requestInterrupt();
bool interruptRequested();

} // namespace Feed
