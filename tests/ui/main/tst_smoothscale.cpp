// SPDX-License-Identifier: MIT
#include "ui/main/glyphrow.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// A row moving pixel by pixel on a desktop that scales its windows: each frame's picture is the
// unshifted row moved left by whole device pixels, the cells' fill at fractional scales kept.
class TestSmoothScale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aShiftMovesTheRowByDevicePixels_data();
    void aShiftMovesTheRowByDevicePixels();
};

namespace {

QImage pattern(int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, QColor((8 * x + seed) % 256, 6 * y % 256, (40 * seed) % 256));
    return picture;
}

} // namespace

void TestSmoothScale::aShiftMovesTheRowByDevicePixels_data()
{
    QTest::addColumn<int>("shift"); // device pixels
    QTest::newRow("1") << 1;
    QTest::newRow("7") << 7;
    QTest::newRow("all but one of a cell") << 2 * 20 * 3 / 4 - 1;
}

void TestSmoothScale::aShiftMovesTheRowByDevicePixels()
{
    QFETCH(int, shift);
    QTemporaryDir folder;
    QWidget window;
    window.resize(200, 100);
    auto *row = new GlyphRow(&window);
    row->setCellCount(4);
    row->setCellPitch(20);
    row->setGeometry(0, 0, 80, 26);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const qreal ratio = row->devicePixelRatioF();
    QCOMPARE(ratio, 1.5);
    QCOMPARE(row->devicePitch(), 30);
    for (int i = 0; i < 4; ++i) {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("%1.bmp").arg(i));
        QVERIFY(pattern(20, 26, i + 1).save(path, "BMP"));
        QVERIFY(row->setCellPicture(i, path));
    }
    const QImage whole = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(whole.width(), 120);
    // Three cells shown, the fourth coming in, shifted.
    row->setGeometry(0, 0, 60, 26);
    row->setShift(shift);
    QImage shifted = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shifted.setDevicePixelRatio(1);
    QImage expected = whole.copy(QRect(shift, 0, 90, whole.height()));
    expected.setDevicePixelRatio(1);
    QCOMPARE(shifted, expected);
}

int main(int argc, char *argv[])
{
    // Set before the application reads it: the scale a desktop at 144 dpi asks for.
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    TestSmoothScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smoothscale.moc"
