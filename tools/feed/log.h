// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The feeder's words on standard error: one line a failure, and with --verbose one line for each
// fetch and hand-over.
namespace Feed::Log {

void setVerbose(bool verbose);
bool verbose();
void failure(const QString &line);
void info(const QString &line);

} // namespace Feed::Log
