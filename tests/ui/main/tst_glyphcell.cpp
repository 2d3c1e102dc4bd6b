// SPDX-License-Identifier: MIT
#include "support/glyphfolder.h"
#include "ui/main/glyphcell.h"

#include <QPainter>
#include <QScreen>
#include <QtTest>

// A banner cell shows its picture at natural size from the top-left corner, cut off at the
// cell's edges, on the window colour; it paints only when its picture changed.
class TestGlyphCell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void looksLikeItsPicture_data();
    void looksLikeItsPicture();
    void fractionalScaleKeepsPixelsWhole_data();
    void fractionalScaleKeepsPixelsWhole();
    void unchangedFileIsNotRepainted();
    void stripLooksLikeItsCells_data();
    void stripLooksLikeItsCells();
    void mouseReachesTheCells();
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

// Records where the widgets of a window paint, in the window's coordinates.
class PaintRecorder : public QObject
{
public:
    void watch(QWidget *window)
    {
        for (QWidget *child : window->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
    void clear() { m_painted = QRegion(); }
    bool painted(const QRect &area) const { return m_painted.intersects(area); }
    // The cells whose area was painted since the last clear.
    QList<int> paintedCells(const GlyphCellRow::Cells &cells) const
    {
        QList<int> painted;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (m_painted.intersects(cells[i]->geometry()))
                painted.append(int(i));
        }
        return painted;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = static_cast<QWidget *>(watched);
            m_painted |= static_cast<QPaintEvent *>(event)->region().translated(widget->pos());
        }
        return false;
    }

private:
    QRegion m_painted;
};

// Twenty cells side by side in a window, as the main window lays them out.
struct Strip
{
    Strip()
        : cells(makeCells(window))
        , row(cells)
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Base, Background);
        window.setPalette(palette);
        window.resize(20 * CellRow::CellCount, 80);
        marker = new QWidget(&window);
        marker->setGeometry(0, 70, 10, 10);
    }
    // Shown, active, and done with the paints that showing and activating bring.
    bool show()
    {
        painted.watch(&window);
        window.show();
        return QTest::qWaitForWindowExposed(&window) && QTest::qWaitForWindowActive(&window) && settle();
    }
    // Waits until every repaint asked for so far has been done, then forgets them. The window
    // paints everything that waits in one go, so once a marker apart from the cells, repainted
    // on purpose now, has been painted, so has whatever waited with it.
    bool settle()
    {
        marker->update();
        const bool done = QTest::qWaitFor([this] { return painted.painted(marker->geometry()); }, 30000);
        painted.clear();
        return done;
    }
    // What the window shows in each cell is the cell's picture as a cell alone paints it.
    void compareWithCells() const
    {
        const QImage screen =
            window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        for (const GlyphCell *cell : cells) {
            QImage expected(CellSize, QImage::Format_RGB32);
            expected.fill(Background);
            {
                QPainter painter(&expected);
                painter.drawImage(0, 0, cell->picture());
            }
            QCOMPARE(screen.copy(cell->geometry()), expected);
        }
    }
    static GlyphCellRow::Cells makeCells(QWidget &parent)
    {
        GlyphCellRow::Cells made;
        for (int i = 0; i < CellRow::CellCount; ++i) {
            made[std::size_t(i)] = new GlyphCell(&parent);
            made[std::size_t(i)]->setGeometry(QRect(QPoint(20 * i, 0), CellSize));
        }
        return made;
    }

    QWidget window;
    GlyphCellRow::Cells cells;
    GlyphCellRow row;
    PaintRecorder painted;
    QWidget *marker = nullptr;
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

void TestGlyphCell::fractionalScaleKeepsPixelsWhole_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPointF>("origin"); // where the row starts, in logical pixels
    QTest::addColumn<int>("factor");     // device pixels per picture pixel, each way
    QTest::newRow("1.25, a cell's size") << 1.25 << CellSize << QPointF() << 1;
    QTest::newRow("1.5, a cell's size") << 1.5 << CellSize << QPointF() << 1;
    QTest::newRow("1.75, a cell's size, off the pixel grid") << 1.75 << CellSize << QPointF(3, 1) << 1;
    QTest::newRow("2.5, a cell's size") << 2.5 << CellSize << QPointF() << 2;
    QTest::newRow("1.5, small enough for two") << 1.5 << QSize(6, 8) << QPointF() << 2;
    QTest::newRow("1.25, larger than the cell") << 1.25 << QSize(33, 41) << QPointF(1, 0) << 1;
}

void TestGlyphCell::fractionalScaleKeepsPixelsWhole()
{
    QFETCH(qreal, scale);
    QFETCH(QSize, size);
    QFETCH(QPointF, origin);
    QFETCH(int, factor);
    const QImage picture = pattern(size.width(), size.height());
    constexpr int Cells = 3;

    QImage shown(QSize(80, 40) * scale, QImage::Format_RGB32);
    shown.setDevicePixelRatio(scale);
    shown.fill(Qt::magenta);
    {
        QPainter painter(&shown);
        painter.translate(origin);
        for (int i = 0; i < Cells; ++i)
            GlyphCell::paintPicture(painter, QRect(QPoint(i * CellSize.width(), 0), CellSize), picture,
                                    Background);
    }
    const auto device = [scale](qreal logical) { return qRound(logical * scale); };
    const QRect row(QPoint(device(origin.x()), device(origin.y())),
                    QPoint(device(origin.x() + Cells * CellSize.width()) - 1,
                           device(origin.y() + CellSize.height()) - 1));

    // Every device pixel of the row is painted (no seam between cells), and none outside it.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            QVERIFY2((shown.pixelColor(x, y) != Qt::magenta) == row.contains(x, y),
                     qPrintable(QStringLiteral("device pixel %1,%2").arg(x).arg(y)));

    // In each cell, every picture pixel shown covers a whole square of factor x factor device pixels,
    // and the picture's visible part stands centred on the cell's design area, cut at its edge.
    for (int i = 0; i < Cells; ++i) {
        const QRect cell(QPoint(device(origin.x() + i * CellSize.width()), row.top()),
                         QPoint(device(origin.x() + (i + 1) * CellSize.width()) - 1, row.bottom()));
        QHash<QRgb, QRect> blocks;
        QHash<QRgb, int> counts;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QRgb colour = shown.pixel(x, y);
                if (colour == QColor(Background).rgb())
                    continue;
                blocks[colour] |= QRect(x, y, 1, 1);
                ++counts[colour];
            }
        QVERIFY(!blocks.isEmpty());
        QRect drawn;
        for (auto it = blocks.cbegin(); it != blocks.cend(); ++it) {
            drawn |= *it;
            const bool cutOff = it->right() == cell.right() || it->bottom() == cell.bottom();
            if (!cutOff) {
                QCOMPARE(it->size(), QSize(factor, factor));
                QCOMPARE(counts[it.key()], factor * factor);
            }
        }
        const QRect design = QRect(cell.topLeft(), size * scale).intersected(cell);
        if (drawn.width() < design.width())
            QVERIFY(qAbs((drawn.left() - design.left()) - (design.right() - drawn.right())) <= 1);
        else
            QCOMPARE(drawn.left(), cell.left());
    }
}

void TestGlyphCell::unchangedFileIsNotRepainted()
{
    GlyphFolder folder;
    Strip strip;
    QVERIFY(strip.show());
    QVERIFY(strip.row.setCellPicture(0, folder.filePath("A.bmp")));
    QTRY_COMPARE_WITH_TIMEOUT(strip.painted.paintedCells(strip.cells), (QList<int>{0}), 30000);
    QCOMPARE(folder.nameOf(strip.cells[0]->picture()), QStringLiteral("A.bmp"));

    // Read again, byte for byte the same: nothing to paint, not even along with the marker.
    QVERIFY(strip.settle());
    QVERIFY(strip.row.setCellPicture(0, folder.filePath("A.bmp")));
    strip.marker->update();
    QTRY_VERIFY_WITH_TIMEOUT(strip.painted.painted(strip.marker->geometry()), 30000);
    QCOMPARE(strip.painted.paintedCells(strip.cells), QList<int>());

    // Replaced on disk: painted at once, and only that cell.
    QVERIFY(strip.settle());
    folder.write("A.bmp", qRgb(3, 2, 1));
    QVERIFY(strip.row.setCellPicture(0, folder.filePath("A.bmp")));
    QTRY_COMPARE_WITH_TIMEOUT(strip.painted.paintedCells(strip.cells), (QList<int>{0}), 30000);
    QCOMPARE(strip.cells[0]->picture().pixel(0, 0), qRgb(3, 2, 1));
}

void TestGlyphCell::stripLooksLikeItsCells_data()
{
    QTest::addColumn<bool>("apart");
    QTest::newRow("side by side") << false;
    QTest::newRow("one cell moved apart") << true;
}

void TestGlyphCell::stripLooksLikeItsCells()
{
    QFETCH(bool, apart);
    Strip strip;
    QVERIFY(strip.show());
    // Pictures smaller and larger than a cell, transparent ones, and a cell never drawn.
    const QImage pictures[] = {pattern(12, 20), pattern(20, 26), pattern(33, 41),
                               pattern(9, 40),  pattern(30, 7),  pattern(15, 30, QImage::Format_ARGB32, 128),
                               QImage()};
    for (int i = 0; i < CellRow::CellCount; ++i)
        strip.cells[std::size_t(i)]->setPicture(pictures[std::size_t(i) % std::size(pictures)]);
    if (apart)
        strip.cells[5]->move(strip.cells[5]->x(), 30);
    QVERIFY(strip.settle());

    strip.compareWithCells();

    // Changes show wherever the cells stand, and a large picture drawn alone stays in its cell.
    strip.cells[2]->setPicture(pattern(33, 41).mirrored(true, false));
    strip.cells[5]->setPicture(pattern(33, 41).mirrored(false, true));
    QVERIFY(strip.settle());
    strip.compareWithCells();
}

void TestGlyphCell::mouseReachesTheCells()
{
    Strip strip;
    QVERIFY(strip.show());
    int clicked = -1;
    for (int i = 0; i < CellRow::CellCount; ++i)
        connect(strip.cells[std::size_t(i)], &GlyphCell::clicked, this, [&clicked, i] { clicked = i; });
    for (int i : {0, 7, 19}) {
        const QPoint centre = strip.cells[std::size_t(i)]->geometry().center();
        QCOMPARE(strip.window.childAt(centre), strip.cells[std::size_t(i)]);
        QTest::mouseClick(strip.window.windowHandle(), Qt::LeftButton, {}, centre);
        QCOMPARE(clicked, i);
    }
}

QTEST_MAIN(TestGlyphCell)
#include "tst_glyphcell.moc"
