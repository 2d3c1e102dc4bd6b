// SPDX-License-Identifier: MIT
// vantrel-make-icons: draws the program icon, an amber dot-matrix V on a dark rounded square, at
// the sizes a desktop asks for. Its output is kept in the source tree; run it again only to change
// the design.

#include "glyphs/glyphstyle.h"
#include "glyphs/ledfont.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Sizes[] = {16, 32, 48, 64, 128, 256};
// The V's five columns with a dark one either side; its seven rows without the descenders.
constexpr int GridColumns = LedBitmap::Columns + 2;
constexpr int GridRows = 7;

QImage drawIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal margin = std::max(1.0, size / 16.0);
    const QRectF plate(margin / 2, margin / 2, size - margin, size - margin);
    QPainterPath path;
    path.addRoundedRect(plate, size * 0.18, size * 0.18);
    const QColor plateColour(0x1e, 0x1e, 0x22);
    painter.fillPath(path, plateColour);
    painter.setPen(QPen(QColor(0x46, 0x46, 0x50), std::max(1.0, size / 64.0)));
    painter.drawPath(path);

    const GlyphStyle style;
    const int pitch = std::max(2, int((size - 2 * margin) * 0.85 / GridColumns));
    // At the smallest size single-pixel dots only speckle; touching ones draw the V as strokes.
    const int dot = pitch == 2 ? 2 : qRound(pitch * 0.7);
    const int extent = (GridColumns - 1) * pitch + dot;
    const int left = (size - extent) / 2;
    const int top = (size - ((GridRows - 1) * pitch + dot)) / 2;
    const LedBitmap v = *LedGlyph(u'V');
    const QColor unlit =
        QColor::fromRgbF(style.foreground.redF() * 0.2 + 0.1, style.foreground.greenF() * 0.2 + 0.1,
                         style.foreground.blueF() * 0.2 + 0.12);
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, dot >= 4);
    for (int row = 0; row < GridRows; ++row) {
        for (int column = 0; column < GridColumns; ++column) {
            const int vColumn = column - 1;
            const bool lit = vColumn >= 0 && vColumn < LedBitmap::Columns && v.lit(vColumn, row);
            painter.setBrush(lit ? style.foreground : unlit);
            const QRect rect(left + column * pitch, top + row * pitch, dot, dot);
            if (dot >= 4)
                painter.drawEllipse(rect);
            else
                painter.drawRect(rect);
        }
    }
    return icon;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantrel-make-icons OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const int size : Sizes) {
        const QString path = out.filePath(QStringLiteral("vantrel-%1.png").arg(size));
        if (!drawIcon(size).save(path, "png")) {
            std::fprintf(stderr, "vantrel-make-icons: cannot write %s\n", qUtf8Printable(path));
            return 1;
        }
    }
    return 0;
}
