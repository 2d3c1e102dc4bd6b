// SPDX-License-Identifier: MIT
#include "support/glyphfolder.h"
#include "support/testfiles.h"
#include "ui/main/glyphrow.h"

#include <QFile>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QtEndian>
#include <QToolTip>
#include <QtTest>

// The banner row: each cell shows its picture at natural size from the top-left corner, cut off at
// the cell's edges, on the window colour, and at any scale factor every picture pixel covers the same
// area; a frame's changed cells are painted once, at its end; and what the mouse does is told by the
// cell it does it on.
class TestGlyphRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void looksLikeItsPicture_data();
    void looksLikeItsPicture();
    void wholeScaleEnlargesEveryPixel_data();
    void wholeScaleEnlargesEveryPixel();
    void fractionalScaleFillsTheCell_data();
    void fractionalScaleFillsTheCell();
    void fractionalScaleGivesEveryPixelTheSameArea_data();
    void fractionalScaleGivesEveryPixelTheSameArea();
    void unchangedFileIsNotRepainted();
    void rowLooksLikeItsCells_data();
    void rowLooksLikeItsCells();
    void aRowTakesAnotherNumberOfCells();
    void zoomShowsEveryPicturePixelAsASquare_data();
    void zoomShowsEveryPicturePixelAsASquare();
    void aRowWithAPitchCutsItsLastCell();
    void aShiftedRowIsTheRowMovedLeft_data();
    void aShiftedRowIsTheRowMovedLeft();
    void frameIsPaintedOnceAtItsEnd();
    void clickIsToldByCell_data();
    void clickIsToldByCell();
    void rightPressIsToldByCell();
    void toolTipIsTheCellsUnderThePointer();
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

void append32(QByteArray &bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

// Saves picture as a glyph file. An opaque one as Qt writes a BMP; one with an alpha channel in
// 32 bits with an alpha mask (a version 4 header), which Qt reads but does not write.
bool writeGlyph(const QString &path, const QImage &picture)
{
    if (!picture.hasAlphaChannel())
        return picture.save(path, "BMP");
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    constexpr quint32 FileHeader = 14, InfoHeader = 108;
    const auto pixelBytes = quint32(argb.width() * argb.height() * 4);
    QByteArray bytes("BM");
    append32(bytes, FileHeader + InfoHeader + pixelBytes);
    append32(bytes, 0);
    append32(bytes, FileHeader + InfoHeader);
    append32(bytes, InfoHeader);
    append32(bytes, quint32(argb.width()));
    append32(bytes, quint32(argb.height())); // rows from the bottom up
    append32(bytes, 1 | (32 << 16));         // one plane, 32 bits a pixel
    append32(bytes, 3);                      // the channels given by masks
    append32(bytes, pixelBytes);
    append32(bytes, 2835);
    append32(bytes, 2835);
    append32(bytes, 0);
    append32(bytes, 0);
    for (quint32 mask : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u})
        append32(bytes, mask);
    append32(bytes, 0x73524742); // sRGB; the end points and gamma that follow are then unused
    bytes.append(48, '\0');
    for (int y = argb.height() - 1; y >= 0; --y)
        for (int x = 0; x < argb.width(); ++x)
            append32(bytes, argb.pixel(x, y));
    return writeFile(path, bytes);
}

// The cell as it should look: its picture drawn over the window colour, cut at the cell's edges.
QImage expectedCell(const QImage &picture)
{
    QImage expected(CellSize, QImage::Format_RGB32);
    expected.fill(Background);
    QPainter painter(&expected);
    painter.drawImage(0, 0, picture);
    return expected;
}

// A picture of black lines, every third one lit white from the given one on, running down (across
// the columns) or along (across the rows), so that the area each lit line gets on the device shows.
QImage lines(int first, Qt::Orientation running)
{
    QImage picture(CellSize, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(
                x, y, (running == Qt::Vertical ? x : y) % 3 == first ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return picture;
}

// Three cells of the same picture painted side by side into an image of the given device-pixel
// ratio, as the row paints them, the row starting at origin (in logical pixels), over a colour no
// cell has.
struct ScaledRow
{
    static constexpr int Cells = 3;

    ScaledRow(qreal scale, QPointF origin, const QImage &picture)
        : scale(scale)
        , origin(origin)
        , shown(QSize(80, 40) * scale, QImage::Format_RGB32)
    {
        shown.setDevicePixelRatio(scale);
        shown.fill(Qt::magenta);
        QPainter painter(&shown);
        painter.translate(origin);
        for (int i = 0; i < Cells; ++i)
            GlyphRow::paintPicture(painter, QRect(QPoint(i * CellSize.width(), 0), CellSize), picture,
                                   Background);
    }
    int device(qreal logical) const { return qRound(logical * scale); }
    // Where the cell lies on the device: its logical edges, rounded to the nearest device pixel.
    QRect cell(int index) const
    {
        const qreal left = origin.x() + index * CellSize.width();
        return QRect(QPoint(device(left), device(origin.y())),
                     QPoint(device(left + CellSize.width()) - 1, device(origin.y() + CellSize.height()) - 1));
    }
    QRect row() const { return cell(0) | cell(Cells - 1); }

    qreal scale;
    QPointF origin;
    QImage shown;
};

// Records where the widgets of a window paint, in the window's coordinates.
class PaintRecorder : public QObject
{
public:
    void watch(QWidget *window)
    {
        for (QWidget *child : window->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
    void clear()
    {
        m_painted = QRegion();
        m_events.clear();
    }
    bool painted(const QRect &area) const { return m_painted.intersects(area); }
    const QRegion &region() const { return m_painted; }
    // How many paint events the widget had.
    int events(const QWidget *widget) const { return m_events.value(widget); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = static_cast<QWidget *>(watched);
            m_painted |= static_cast<QPaintEvent *>(event)->region().translated(widget->pos());
            ++m_events[widget];
        }
        return false;
    }

private:
    QRegion m_painted;
    QHash<const QWidget *, int> m_events;
};

// The row in a window, as the main window holds it, with the glyph files it is given written to a
// folder of its own.
struct Strip
{
    explicit Strip(QPoint at = {}, int cells = CellRow::CellCount)
        : row(new GlyphRow(&window))
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Base, Background);
        window.setPalette(palette);
        row->setCellCount(cells);
        window.resize(20 * cells + 20, 80);
        row->setGeometry(QRect(at, QSize(CellSize.width() * cells, CellSize.height())));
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
    // paints everything that waits in one go, so once a marker apart from the row, repainted on
    // purpose now, has been painted, so has whatever waited with it.
    bool settle()
    {
        painted.clear();
        marker->update();
        const bool done = QTest::qWaitFor([this] { return painted.painted(marker->geometry()); }, 30000);
        painted.clear();
        return done;
    }
    // Shows picture in the cell through a glyph file of its own, as the banner draws.
    bool load(int index, const QImage &picture)
    {
        const QString path = folder.filePath(QStringLiteral("%1.bmp").arg(++files));
        return writeGlyph(path, picture) && row->setCellPicture(index, path);
    }
    // Where the cell stands in the window.
    QRect cell(int index) const { return row->cellRect(index).translated(row->pos()); }
    // The cells whose area was painted since the last clear.
    QList<int> paintedCells() const
    {
        QList<int> cells;
        for (int i = 0; i < row->cellCount(); ++i) {
            if (painted.painted(cell(i)))
                cells.append(i);
        }
        return cells;
    }
    // What the window shows in each cell is the cell's picture as a cell alone would show it.
    void compareWithCells() const
    {
        const QImage screen =
            window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // A cell cut off where the row ends shows the part of the picture that fits.
        for (int i = 0; i < row->cellCount(); ++i)
            QCOMPARE(screen.copy(cell(i)),
                     expectedCell(row->picture(i)).copy(QRect(QPoint(), cell(i).size())));
    }

    QWidget window;
    GlyphRow *row;
    QTemporaryDir folder;
    int files = 0;
    PaintRecorder painted;
    QWidget *marker = nullptr;
};

} // namespace

void TestGlyphRow::looksLikeItsPicture_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::newRow("none") << QImage();
    QTest::newRow("smaller") << pattern(12, 20);
    QTest::newRow("exactly the cell") << pattern(20, 26);
    QTest::newRow("wider and taller") << pattern(33, 41);
    QTest::newRow("narrower and taller") << pattern(9, 40);
    QTest::newRow("wider and shorter") << pattern(30, 7);
    QTest::newRow("half transparent") << pattern(15, 30, QImage::Format_ARGB32, 128);
    QTest::newRow("fully transparent") << pattern(20, 26, QImage::Format_ARGB32, 0);
}

void TestGlyphRow::looksLikeItsPicture()
{
    QFETCH(QImage, picture);
    constexpr int Shown = 7;
    Strip strip;
    if (!picture.isNull()) {
        QVERIFY(strip.load(Shown, picture));
        QCOMPARE(strip.row->picture(Shown).size(), picture.size());
        QCOMPARE(strip.row->picture(Shown).hasAlphaChannel(), picture.hasAlphaChannel());
    }

    // Drawn over a colour no row has, so that any pixel the row leaves unpainted shows; the
    // neighbours, never drawn, show the window colour alone.
    QImage shown(strip.row->size(), QImage::Format_RGB32);
    shown.fill(Qt::magenta);
    strip.row->render(&shown);
    for (int i = 0; i < CellRow::CellCount; ++i) {
        QCOMPARE(shown.copy(strip.row->cellRect(i)),
                 expectedCell(i == Shown ? strip.row->picture(Shown) : QImage()));
    }
}

void TestGlyphRow::wholeScaleEnlargesEveryPixel_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QPointF>("origin"); // where the row starts, in logical pixels
    QTest::newRow("1, a cell's size") << 1 << pattern(20, 26) << QPointF(3, 1);
    QTest::newRow("2, larger than the cell") << 2 << pattern(33, 41) << QPointF();
    QTest::newRow("2, half transparent") << 2 << pattern(15, 30, QImage::Format_ARGB32, 128) << QPointF(3, 1);
    QTest::newRow("3, smaller") << 3 << pattern(12, 20) << QPointF(1, 0);
}

// At a whole scale each picture pixel becomes a square of device pixels, exactly as the cell looks
// at design size, enlarged.
void TestGlyphRow::wholeScaleEnlargesEveryPixel()
{
    QFETCH(int, scale);
    QFETCH(QImage, picture);
    QFETCH(QPointF, origin);
    const ScaledRow painted(scale, origin, picture);
    const QImage expected =
        expectedCell(picture).scaled(CellSize * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    for (int i = 0; i < ScaledRow::Cells; ++i) {
        QImage cell = painted.shown.copy(painted.cell(i));
        cell.setDevicePixelRatio(1);
        QCOMPARE(cell, expected);
    }
}

void TestGlyphRow::fractionalScaleFillsTheCell_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QPointF>("origin"); // where the row starts, in logical pixels
    QTest::newRow("1.25, a cell's size") << 1.25 << pattern(20, 26) << QPointF();
    QTest::newRow("1.5, a cell's size, off the pixel grid") << 1.5 << pattern(20, 26) << QPointF(1, 3);
    QTest::newRow("1.75, a cell's size, off the pixel grid") << 1.75 << pattern(20, 26) << QPointF(3, 1);
    QTest::newRow("2.5, a cell's size") << 2.5 << pattern(20, 26) << QPointF();
    QTest::newRow("1.5, smaller") << 1.5 << pattern(6, 8) << QPointF();
    QTest::newRow("1.75, smaller, off the pixel grid") << 1.75 << pattern(12, 20) << QPointF(1, 1);
    QTest::newRow("1.25, larger than the cell") << 1.25 << pattern(33, 41) << QPointF(1, 0);
    QTest::newRow("1.5, half transparent") << 1.5 << pattern(15, 30, QImage::Format_ARGB32, 128) << QPointF();
}

// The picture stands at its logical size from the cell's corner, whole, cut at the cell's edges,
// and the cells meet without a seam.
void TestGlyphRow::fractionalScaleFillsTheCell()
{
    QFETCH(qreal, scale);
    QFETCH(QImage, picture);
    QFETCH(QPointF, origin);
    const ScaledRow painted(scale, origin, picture);
    const QImage &shown = painted.shown;

    // Every device pixel of the row is painted, and none outside it.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            QVERIFY2((shown.pixel(x, y) != QColor(Qt::magenta).rgb()) == painted.row().contains(x, y),
                     qPrintable(QStringLiteral("device pixel %1,%2").arg(x).arg(y)));

    // Within each cell the picture's pixels (blue 100, or 150 half transparent; the window colour's is 200)
    // make one rectangle from the cell's corner, of the visible part's scaled size, cut at the cell's edges.
    const QSize visible = picture.size().boundedTo(CellSize);
    const QImage design = expectedCell(picture);
    for (int i = 0; i < ScaledRow::Cells; ++i) {
        const QRect cell = painted.cell(i);
        QRect drawn;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (qBlue(shown.pixel(x, y)) != QColor(Background).blue())
                    drawn |= QRect(x, y, 1, 1);
            }
        QCOMPARE(drawn.topLeft(), cell.topLeft());
        // As wide as the cell, to its very edge; narrower, its own width scaled, to a device pixel.
        const auto spans = [scale](int length, int logical, int cellLogical, int cellDevice) {
            return logical == cellLogical ? length == cellDevice : qAbs(length - logical * scale) <= 1;
        };
        QVERIFY2(spans(drawn.width(), visible.width(), CellSize.width(), cell.width()),
                 qPrintable(QString::number(drawn.width())));
        QVERIFY2(spans(drawn.height(), visible.height(), CellSize.height(), cell.height()),
                 qPrintable(QString::number(drawn.height())));
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            for (int x = drawn.left(); x <= drawn.right(); ++x)
                QVERIFY(qBlue(shown.pixel(x, y)) != QColor(Background).blue());
        // Not turned nor shifted: its first and last visible pixels stand at the corners.
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 &&
                   qAbs(qBlue(a) - qBlue(b)) <= 2;
        };
        QVERIFY(near(shown.pixel(drawn.topLeft()), design.pixel(0, 0)));
        QVERIFY(
            near(shown.pixel(drawn.bottomRight()), design.pixel(visible.width() - 1, visible.height() - 1)));
    }
}

void TestGlyphRow::fractionalScaleGivesEveryPixelTheSameArea_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QPointF>("origin"); // where the row starts, in logical pixels
    QTest::newRow("1.25") << 1.25 << QPointF();
    QTest::newRow("1.25, off the pixel grid") << 1.25 << QPointF(1, 1);
    QTest::newRow("1.5") << 1.5 << QPointF();
    QTest::newRow("1.5, off the pixel grid") << 1.5 << QPointF(1, 1);
    QTest::newRow("1.75") << 1.75 << QPointF();
    QTest::newRow("1.75, off the pixel grid") << 1.75 << QPointF(3, 1);
}

// Each picture pixel covers the same area of device pixels as every other: no line of pixels twice
// as wide as its neighbours, none thinner, none blurred. Seen along a line of the cell's device
// pixels, each lit line of the picture gives a run of lit device pixels between unlit ones, full
// but at its two ends, whose light adds up to the device pixels one picture pixel spans.
void TestGlyphRow::fractionalScaleGivesEveryPixelTheSameArea()
{
    QFETCH(qreal, scale);
    QFETCH(QPointF, origin);
    for (const Qt::Orientation running : {Qt::Vertical, Qt::Horizontal}) {
        const bool down = running == Qt::Vertical;
        const int count = down ? CellSize.width() : CellSize.height();
        for (int first = 0; first < 3; ++first) {
            const ScaledRow painted(scale, origin, lines(first, running));
            for (int i = 0; i < ScaledRow::Cells; ++i) {
                const QRect cell = painted.cell(i);
                const int length = down ? cell.width() : cell.height();
                const qreal span = qreal(length) / count;
                QList<QList<int>> runs; // the levels of each run's pixels, 0 to 255
                bool inRun = false;
                for (int along = 0; along < length; ++along) {
                    const QPoint at = down ? QPoint(cell.left() + along, cell.center().y())
                                           : QPoint(cell.center().x(), cell.top() + along);
                    const int level = qRed(painted.shown.pixel(at));
                    if (level > 0 && !inRun)
                        runs.append(QList<int>());
                    inRun = level > 0;
                    if (inRun)
                        runs.back().append(level);
                }
                const QString where = QStringLiteral("%1 lines from %2, cell %3")
                                          .arg(down ? "column" : "row")
                                          .arg(first)
                                          .arg(i);
                QVERIFY2(runs.size() == (count - first + 2) / 3, qPrintable(where));
                for (const QList<int> &run : runs) {
                    qreal light = 0;
                    for (qsizetype k = 0; k < run.size(); ++k) {
                        light += run[k] / 255.0;
                        QVERIFY2(k == 0 || k == run.size() - 1 || run[k] >= 253, qPrintable(where));
                    }
                    QVERIFY2(qAbs(light - span) <= 0.03,
                             qPrintable(where +
                                        QStringLiteral(": %1 device pixels, not %2").arg(light).arg(span)));
                }
            }
        }
    }
}

void TestGlyphRow::unchangedFileIsNotRepainted()
{
    GlyphFolder folder;
    Strip strip;
    QVERIFY(strip.show());
    QVERIFY(strip.row->setCellPicture(0, folder.filePath("A.bmp")));
    QTRY_COMPARE_WITH_TIMEOUT(strip.paintedCells(), (QList<int>{0}), 30000);
    QCOMPARE(folder.nameOf(strip.row->picture(0)), QStringLiteral("A.bmp"));

    // Read again, byte for byte the same: nothing to paint, not even along with the marker.
    QVERIFY(strip.settle());
    QVERIFY(strip.row->setCellPicture(0, folder.filePath("A.bmp")));
    strip.marker->update();
    QTRY_VERIFY_WITH_TIMEOUT(strip.painted.painted(strip.marker->geometry()), 30000);
    QCOMPARE(strip.paintedCells(), QList<int>());

    // Replaced on disk: painted at once, and only that cell.
    QVERIFY(strip.settle());
    folder.write("A.bmp", qRgb(3, 2, 1));
    QVERIFY(strip.row->setCellPicture(0, folder.filePath("A.bmp")));
    QTRY_COMPARE_WITH_TIMEOUT(strip.paintedCells(), (QList<int>{0}), 30000);
    QCOMPARE(strip.row->picture(0).pixel(0, 0), qRgb(3, 2, 1));
}

void TestGlyphRow::rowLooksLikeItsCells_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("cells");
    QTest::newRow("at the window's corner") << QPoint() << 20;
    QTest::newRow("away from the corner") << QPoint(7, 30) << 20;
    QTest::newRow("one cell") << QPoint(7, 30) << 1;
    QTest::newRow("57 cells") << QPoint(7, 30) << 57;
}

void TestGlyphRow::rowLooksLikeItsCells()
{
    QFETCH(QPoint, at);
    QFETCH(int, cells);
    Strip strip(at, cells);
    QCOMPARE(strip.row->cellCount(), cells);
    QVERIFY(strip.show());
    // Pictures smaller and larger than a cell, transparent ones, and a cell never drawn.
    const QImage pictures[] = {pattern(12, 20), pattern(20, 26), pattern(33, 41),
                               pattern(9, 40),  pattern(30, 7),  pattern(15, 30, QImage::Format_ARGB32, 128),
                               QImage()};
    {
        CellRow::Frame frame(*strip.row);
        for (int i = 0; i < cells; ++i) {
            const QImage &picture = pictures[std::size_t(i) % std::size(pictures)];
            QVERIFY(picture.isNull() || strip.load(i, picture));
        }
    }
    QVERIFY(strip.settle());
    strip.compareWithCells();

    // Large pictures drawn into two cells stay in their cells.
    {
        CellRow::Frame frame(*strip.row);
        QVERIFY(strip.load(std::min(2, cells - 1), pattern(33, 41).mirrored(true, false)));
        QVERIFY(strip.load(cells - 1, pattern(33, 41).mirrored(false, true)));
    }
    QVERIFY(strip.settle());
    strip.compareWithCells();
    // Every pixel of the row lies in the cell whose area holds it, and in no other.
    for (int x = 0; x < strip.row->width(); ++x) {
        const int index = strip.row->cellAt(QPoint(x, 3));
        QVERIFY(index >= 0 && strip.row->cellRect(index).contains(QPoint(x, 3)));
    }
    QCOMPARE(strip.row->cellAt(QPoint(strip.row->width(), 3)), -1);
    QCOMPARE(strip.row->cellAt(QPoint(-1, 3)), -1);
}

void TestGlyphRow::zoomShowsEveryPicturePixelAsASquare_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QImage>("picture");
    QTest::newRow("2, a cell's size") << 2 << pattern(20, 26);
    QTest::newRow("3, larger than the cell") << 3 << pattern(33, 41);
    QTest::newRow("8, smaller, half transparent") << 8 << pattern(12, 20, QImage::Format_ARGB32, 128);
}

// The row zoomed looks exactly as the row at its natural size, each pixel enlarged without
// smoothing: LED dots stay dots.
void TestGlyphRow::zoomShowsEveryPicturePixelAsASquare()
{
    QFETCH(int, zoom);
    QFETCH(QImage, picture);
    Strip strip(QPoint(7, 3), 3);
    strip.window.resize(3 * 20 * zoom + 20, 26 * zoom + 20);
    strip.row->setZoom(zoom);
    QCOMPARE(strip.row->zoom(), zoom);
    strip.row->setGeometry(QRect(QPoint(7, 3), QSize(3 * 20 * zoom, 26 * zoom)));
    QVERIFY(strip.show());
    for (int i = 0; i < 3; ++i)
        QVERIFY(strip.load(i, i == 1 ? picture.mirrored(true, false) : picture));
    QVERIFY(strip.settle());
    const QImage screen = strip.window.screen()
                              ->grabWindow(strip.window.winId())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(strip.cell(i).size(), CellSize * zoom);
        QCOMPARE(screen.copy(strip.cell(i)),
                 expectedCell(strip.row->picture(i))
                     .scaled(CellSize * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    // Clicks find their cell at its zoomed place.
    QSignalSpy clicks(strip.row, &GlyphRow::clicked);
    QTest::mouseClick(strip.window.windowHandle(), Qt::LeftButton, {}, strip.cell(2).center());
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.front().front().toInt(), 2);
}

void TestGlyphRow::aRowWithAPitchCutsItsLastCell()
{
    Strip strip(QPoint(), 4);
    strip.row->setGeometry(QRect(0, 0, 70, 26));
    strip.row->setCellPitch(20);
    QCOMPARE(strip.row->cellRect(0), QRect(0, 0, 20, 26));
    QCOMPARE(strip.row->cellRect(2), QRect(40, 0, 20, 26));
    QCOMPARE(strip.row->cellRect(3), QRect(60, 0, 10, 26));
    QCOMPARE(strip.row->cellAt(QPoint(69, 5)), 3);
    QCOMPARE(strip.row->cellAt(QPoint(70, 5)), -1);
    QVERIFY(strip.show());
    for (int i = 0; i < 4; ++i)
        QVERIFY(strip.load(i, pattern(20, 26)));
    QVERIFY(strip.settle());
    strip.compareWithCells();
}

void TestGlyphRow::aShiftedRowIsTheRowMovedLeft_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("shift"); // device pixels
    QTest::newRow("none") << 1 << 0;
    QTest::newRow("7 px") << 1 << 7;
    QTest::newRow("all but one") << 1 << 19;
    QTest::newRow("zoom 2, 13 px") << 2 << 13;
}

// What smooth motion shows between two cells: the row with the cell coming in, moved left by whole
// pixels, cut at the row's edges; clicks still find the cell under them.
void TestGlyphRow::aShiftedRowIsTheRowMovedLeft()
{
    QFETCH(int, zoom);
    QFETCH(int, shift);
    const int pitch = 20 * zoom;
    Strip strip(QPoint(), 4);
    strip.window.resize(4 * pitch + 20, 26 * zoom + 80);
    strip.row->setZoom(zoom);
    strip.row->setCellPitch(pitch);
    strip.row->setGeometry(QRect(0, 0, 4 * pitch, 26 * zoom));
    QVERIFY(strip.show());
    const QImage pictures[] = {pattern(20, 26), pattern(12, 20), pattern(33, 41),
                               pattern(20, 26).mirrored(true, true)};
    for (int i = 0; i < 4; ++i)
        QVERIFY(strip.load(i, pictures[i]));
    QVERIFY(strip.settle());
    const auto grab = [&] {
        return strip.window.screen()
            ->grabWindow(strip.window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .copy(QRect(0, 0, 3 * pitch, 26 * zoom));
    };
    const QImage wide = strip.window.screen()
                            ->grabWindow(strip.window.winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32)
                            .copy(QRect(shift, 0, 3 * pitch, 26 * zoom));
    // Three cells shown, the fourth coming in.
    strip.row->setGeometry(QRect(0, 0, 3 * pitch, 26 * zoom));
    strip.row->setShift(shift);
    QVERIFY(strip.settle());
    QCOMPARE(grab(), wide);
    const int x = 2 * pitch + 1;
    QCOMPARE(strip.row->cellAt(QPoint(x, 3)), (x + shift) / pitch);
    QVERIFY(strip.row->cellRect(0).width() == pitch - shift || shift == 0);
}

void TestGlyphRow::aRowTakesAnotherNumberOfCells()
{
    Strip strip;
    QVERIFY(strip.show());
    QSignalSpy changed(strip.row, &GlyphRow::cellsChanged);
    QVERIFY(strip.load(19, pattern(12, 20)));
    strip.row->setCellToolTip(19, QStringLiteral("last"));
    strip.row->setCellCount(20);
    QCOMPARE(changed.size(), 0);
    strip.row->setCellCount(30);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.front().front().toInt(), 30);
    QCOMPARE(strip.row->cellToolTip(19), QStringLiteral("last"));
    QVERIFY(strip.row->picture(25).isNull());
    QVERIFY(strip.load(29, pattern(12, 20)));
    strip.row->setCellCount(10);
    QCOMPARE(strip.row->cellCount(), 10);
    QVERIFY(!strip.row->setCellPicture(10, QStringLiteral("/nowhere.bmp")));
    strip.row->setCellCount(0);
    QCOMPARE(strip.row->cellCount(), 1);
}

void TestGlyphRow::frameIsPaintedOnceAtItsEnd()
{
    Strip strip;
    QVERIFY(strip.show());
    {
        CellRow::Frame outer(*strip.row);
        {
            CellRow::Frame inner(*strip.row);
            QVERIFY(strip.load(2, pattern(20, 26)));
        }
        QVERIFY(strip.load(5, pattern(12, 20)));
        QCOMPARE(strip.painted.events(strip.row), 0);
    }
    // At the end of the outermost frame, before the event loop runs again: one paint event for the
    // cells from the first changed to the last.
    QCOMPARE(strip.painted.events(strip.row), 1);
    QCOMPARE(strip.painted.region() & strip.row->geometry(), QRegion(strip.cell(2) | strip.cell(5)));

    // Nothing left asked for: the event loop paints the marker alone.
    strip.painted.clear();
    strip.marker->update();
    QTRY_VERIFY_WITH_TIMEOUT(strip.painted.painted(strip.marker->geometry()), 30000);
    QCOMPARE(strip.paintedCells(), QList<int>());
}

void TestGlyphRow::clickIsToldByCell_data()
{
    QTest::addColumn<int>("pressOn");
    QTest::addColumn<QPoint>("releaseAt"); // from the pressed cell's centre
    QTest::addColumn<int>("clicked");      // the cell reported, or -1 for no click
    QTest::newRow("first cell") << 0 << QPoint() << 0;
    QTest::newRow("cell 7") << 7 << QPoint() << 7;
    QTest::newRow("last cell") << 19 << QPoint() << 19;
    QTest::newRow("moved within the cell") << 7 << QPoint(8, 11) << 7;
    QTest::newRow("pressed on 3, released on 4") << 3 << QPoint(20, 0) << -1;
    QTest::newRow("released below the row") << 3 << QPoint(0, 30) << -1;
}

void TestGlyphRow::clickIsToldByCell()
{
    QFETCH(int, pressOn);
    QFETCH(QPoint, releaseAt);
    QFETCH(int, clicked);
    Strip strip;
    QVERIFY(strip.show());
    QSignalSpy clicks(strip.row, &GlyphRow::clicked);
    const QPoint centre = strip.cell(pressOn).center();
    QCOMPARE(strip.window.childAt(centre), strip.row);
    QTest::mousePress(strip.window.windowHandle(), Qt::LeftButton, {}, centre);
    QCOMPARE(clicks.size(), 0);
    QTest::mouseRelease(strip.window.windowHandle(), Qt::LeftButton, {}, centre + releaseAt);
    QCOMPARE(clicks.size(), clicked < 0 ? 0 : 1);
    if (clicked >= 0)
        QCOMPARE(clicks.front().front().toInt(), clicked);
}

void TestGlyphRow::rightPressIsToldByCell()
{
    Strip strip(QPoint(7, 30));
    QVERIFY(strip.show());
    QSignalSpy clicks(strip.row, &GlyphRow::clicked);
    QSignalSpy presses(strip.row, &GlyphRow::rightPressed);
    for (int i : {0, 3, 19}) {
        const QPoint at = strip.cell(i).topLeft() + QPoint(4, 9);
        QTest::mousePress(strip.window.windowHandle(), Qt::RightButton, {}, at);
        // On the press, where it was pressed.
        QCOMPARE(presses.size(), 1);
        QCOMPARE(presses.front().at(0).toInt(), i);
        QCOMPARE(presses.front().at(1).toPoint(), strip.window.mapToGlobal(at));
        QTest::mouseRelease(strip.window.windowHandle(), Qt::RightButton, {}, at);
        QCOMPARE(presses.size(), 1);
        presses.clear();
    }
    QCOMPARE(clicks.size(), 0);
}

void TestGlyphRow::toolTipIsTheCellsUnderThePointer()
{
    Strip strip(QPoint(7, 30));
    QVERIFY(strip.show());
    for (int i = 0; i < CellRow::CellCount; ++i)
        strip.row->setCellToolTip(i, i == 5 ? QString() : QStringLiteral("tip %1").arg(i));
    const auto askAt = [&strip](const QPoint &pos) {
        QHelpEvent event(QEvent::ToolTip, pos, strip.row->mapToGlobal(pos));
        QApplication::sendEvent(strip.row, &event);
        return event.isAccepted();
    };
    QVERIFY(askAt(strip.row->cellRect(7).center()));
    QCOMPARE(QToolTip::text(), QStringLiteral("tip 7"));
    // Each cell's edges are its own.
    QVERIFY(askAt(strip.row->cellRect(12).topLeft()));
    QCOMPARE(QToolTip::text(), QStringLiteral("tip 12"));
    QVERIFY(askAt(strip.row->cellRect(11).bottomRight()));
    QCOMPARE(QToolTip::text(), QStringLiteral("tip 11"));
    // A cell without one shows none.
    QVERIFY(!askAt(strip.row->cellRect(5).center()));
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 30000);
}

QTEST_MAIN(TestGlyphRow)
#include "tst_glyphrow.moc"
