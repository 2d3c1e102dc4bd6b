// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to path, replacing what was there; false when not all of them could be written.
bool writeFile(const QString &path, const QByteArray &bytes);
// The same for a file the test cannot go on without: one that cannot be written ends the run,
// saying which. Its path.
QString putFile(const QString &path, const QByteArray &bytes);
