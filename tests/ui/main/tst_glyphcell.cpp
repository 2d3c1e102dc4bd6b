#include "glyphcell.h"
#include "glyphfolder.h"

#include <QPainter>
#include <QtTest>

// A banner cell shows its picture at natural size from the top-left corner, cut off at the
// cell's edges, on the window colour; it paints only when its picture changed.
class TestGlyphCell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void looksLikeItsPicture_data();
    void looksLikeItsPicture();
    void unchangedFileIsNotRepainted();
};

namespace {

constexpr QSize CellSize(20, 26);
const QColor Background(250, 240, 200);

// A picture whose every pixel differs from its neighbours, so that an offset or a scale shows.
QImage pattern(int width, int height, QImage::Format format = QImage::Format_RGB32, int alpha = 255)
{
    QImage picture(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, QColor(8 * x % 256, 6 * y % 256, 100, alpha));
    return picture;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

void TestGlyphCell::looksLikeItsPicture_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::newRow("none") << QImage();
    QTest::newRow("smaller") << pattern(12, 20);
    QTest::newRow("exactly the cell") << pattern(20, 26);
    QTest::newRow("wider and taller") << pattern(33, 41);
    QTest::newRow("narrower and taller") << pattern(9, 40);
    QTest::newRow("wider and shorter") << pattern(30, 7);
    QTest::newRow("half transparent")
        << pattern(15, 30, QImage::Format_ARGB32, 128).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("fully transparent") << pattern(20, 26, QImage::Format_ARGB32, 0);
}

void TestGlyphCell::looksLikeItsPicture()
{
    QFETCH(QImage, picture);
    QWidget window;
    auto *cell = new GlyphCell(&window);
    cell->setGeometry(QRect(QPoint(0, 0), CellSize));
    QPalette palette = cell->palette();
    palette.setColor(QPalette::Base, Background);
    cell->setPalette(palette);
    cell->setPicture(picture);

    QImage expected(CellSize, QImage::Format_RGB32);
    expected.fill(Background);
    {
        QPainter painter(&expected);
        painter.drawImage(0, 0, picture);
    }
    // Drawn over a colour no row has, so that any pixel the cell leaves unpainted shows.
    QImage shown(CellSize, QImage::Format_RGB32);
    shown.fill(Qt::magenta);
    cell->render(&shown);
    QCOMPARE(shown, expected);
}

void TestGlyphCell::unchangedFileIsNotRepainted()
{
    GlyphFolder folder;
    QWidget window;
    GlyphCellRow::Cells cells;
    for (int i = 0; i < CellRow::CellCount; ++i) {
        cells[std::size_t(i)] = new GlyphCell(&window);
        cells[std::size_t(i)]->setGeometry(QRect(QPoint(20 * i, 0), CellSize));
    }
    GlyphCellRow row(cells);
    window.resize(400, 26);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    PaintCounter first, second;
    cells[0]->installEventFilter(&first);
    cells[1]->installEventFilter(&second);

    QVERIFY(row.setCellPicture(0, folder.filePath("A.bmp")));
    QTRY_COMPARE(first.paints, 1);
    QCOMPARE(folder.nameOf(cells[0]->picture()), QStringLiteral("A.bmp"));

    // Read again, byte for byte the same: nothing to paint.
    QVERIFY(row.setCellPicture(0, folder.filePath("A.bmp")));
    QTest::qWait(50);
    QCOMPARE(first.paints, 1);

    // Replaced on disk: painted at once.
    folder.write("A.bmp", qRgb(3, 2, 1));
    QVERIFY(row.setCellPicture(0, folder.filePath("A.bmp")));
    QTRY_COMPARE(first.paints, 2);
    QCOMPARE(cells[0]->picture().pixel(0, 0), qRgb(3, 2, 1));
    QCOMPARE(second.paints, 0);
}

QTEST_MAIN(TestGlyphCell)
#include "tst_glyphcell.moc"
