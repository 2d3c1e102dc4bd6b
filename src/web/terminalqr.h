// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace Web {

// text as a QR code for a terminal: two rows of modules a line in half blocks, black on white
// whatever the terminal's colours, with the quiet zone a reader needs. Empty where text does not
// fit a QR code.
QStringList terminalQr(const QString &text);

} // namespace Web
