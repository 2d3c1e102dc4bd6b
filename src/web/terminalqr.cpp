// SPDX-License-Identifier: MIT
#include "web/terminalqr.h"

#include <qrencode.h>

#include <memory>

namespace Web {

// Encodes the text with libqrencode and folds each pair of module rows into one line of
// characters. A code 21 modules wide gives 15 lines of 29 characters, its margin of four modules
// included.
QStringList terminalQr(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
    if (!code)
        return {};
    constexpr int Quiet = 4;
    const int width = code->width;
    // Outside the code is light, which makes the margin and fills the lower half of the last line
    // when the row count is odd.
    const auto dark = [&code, width](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < width && (code->data[y * width + x] & 1) != 0;
    };
    QStringList lines;
    for (int y = -Quiet; y < width + Quiet; y += 2) {
        QString line = QStringLiteral("\x1b[30;47m");
        for (int x = -Quiet; x < width + Quiet; ++x) {
            const bool top = dark(x, y);
            const bool bottom = dark(x, y + 1);
            line += top ? (bottom ? QChar(0x2588) : QChar(0x2580)) : (bottom ? QChar(0x2584) : QChar(u' '));
        }
        lines.append(line + QStringLiteral("\x1b[0m"));
    }
    return lines;
}

} // namespace Web
