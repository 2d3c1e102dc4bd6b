// SPDX-License-Identifier: MIT
#include "support/formfixture.h"
#include "support/settingsstore.h"
#include "support/translation.h"
#include "ui/classic/captionfit.h"
#include "ui/classic/classicfont.h"
#include "ui/classic/wraplabel.h"
#include "ui/dialogs/frmedittext.h"
#include "ui/dialogs/frmpicpath.h"
#include "ui/dialogs/frmpreview.h"
#include "ui/main/pathfield.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace {

// Set in a copy of this test started to run one row at another font DPI.
constexpr char ChildDpiVariable[] = "VANTREL_TEST_FONT_DPI";

int fontDpi()
{
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
}

// The font DPI is fixed when the application starts, so a row at another DPI runs in a copy of
// this test started with QT_FONT_DPI. True when the row is to run here; otherwise it has run in the
// copy, and the test failed here if it failed there.
bool runsAtFontDpi(int dpi)
{
    if (fontDpi() == dpi)
        return true;
    if (qEnvironmentVariableIsSet(ChildDpiVariable)) {
        [&] { QFAIL(qPrintable(QStringLiteral("QT_FONT_DPI=%1 was not honoured").arg(dpi))); }();
        return false;
    }
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dpi));
    environment.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("0"));
    environment.insert(QString::fromLatin1(ChildDpiVariable), QString::number(dpi));
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("%1:%2").arg(QTest::currentTestFunction(), QTest::currentDataTag())});
    const bool finished = copy.waitForFinished(120000);
    [&] {
        QVERIFY2(finished && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0,
                 copy.readAll().constData());
    }();
    return false;
}

// The row's style becomes the application's, as QT_STYLE_OVERRIDE would make it.
bool useStyle(const QString &name)
{
    if (!QStyleFactory::keys().contains(name, Qt::CaseInsensitive))
        return false;
    QApplication::setStyle(name);
    return true;
}

int captionWidth(const QWidget &control, const QString &caption)
{
    return control.fontMetrics().size(Qt::TextShowMnemonic, caption).width();
}

QImage render(QWidget &control)
{
    QImage image(control.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    control.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The main window of a table row, in the row's language.
struct RowWindow
{
    explicit RowWindow(const QString &language)
        : translation(language)
    {}
    ScopedTranslation translation;
    FormFixture f;
};

// Opens the current row's window, shown, at the row's font DPI and in its style and language.
// None when the row is not to run here: it ran in a copy at its font DPI, its style is not
// installed (missingStyle is then set), or the window did not open (the test has then failed).
std::unique_ptr<RowWindow> openRow(bool *missingStyle)
{
    QFETCH(int, dpi);
    QFETCH(QString, style);
    QFETCH(QString, language);
    *missingStyle = false;
    if (!runsAtFontDpi(dpi))
        return nullptr;
    if (!useStyle(style)) {
        *missingStyle = true;
        return nullptr;
    }
    auto row = std::make_unique<RowWindow>(language);
    if (!row->translation.ok() || !row->f.load()) {
        [] { QFAIL("the row's window did not open in its language"); }();
        return nullptr;
    }
    row->f.form->show();
    return row;
}

// Every language the program ships, English first.
const QStringList Languages = {QStringLiteral("en"), QStringLiteral("de")};

} // namespace

class TestCaptionsFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The Picture Path dialog stores the folder chosen: never in the user's own settings.
        QVERIFY(m_settingsDir.isValid());
        isolateSettings(m_settingsDir);
    }
    void captionsFit_data();
    void captionsFit();
    void fieldsHaveFrames_data() { captionsFit_data(); }
    void fieldsHaveFrames();
    void tipsStayOutOfTheBox_data() { captionsFit_data(); }
    void tipsStayOutOfTheBox();
    void longPathIsElided();
    void dialogCaptionsFit_data();
    void dialogCaptionsFit();

private:
    QTemporaryDir m_settingsDir;
};

void TestCaptionsFit::captionsFit_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("language");
    // Whether the captions keep the design's sizes: styles with small parts leave them room, and
    // so do the English captions, which the layout was drawn for.
    QTest::addColumn<bool>("designSizes");
    for (int dpi : {96, 120, 144}) {
        for (const char *style : {"Fusion", "Windows", "Adwaita", "Adwaita-Dark"}) {
            const bool roomy = qstrcmp(style, "Fusion") == 0 || qstrcmp(style, "Windows") == 0;
            for (const QString &language : Languages) {
                QTest::addRow("%d %s %s", dpi, style, qPrintable(language))
                    << dpi << QString::fromLatin1(style) << language << (roomy && language == u"en");
            }
        }
    }
}

// Every caption is readable in full in its control, whatever the font DPI and the style.
void TestCaptionsFit::captionsFit()
{
    QFETCH(bool, designSizes);
    bool missingStyle = false;
    const std::unique_ptr<RowWindow> row = openRow(&missingStyle);
    if (missingStyle)
        QSKIP("style not installed");
    if (!row)
        return;
    const Form1 &w = *row->f.form;

    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
        QVERIFY2(captionWidth(*b, b->text()) <= contents.width(), qPrintable(b->objectName()));
        QVERIFY2(b->fontMetrics().height() <= b->height() - 2, qPrintable(b->objectName()));
    }
    for (QRadioButton *r : w.optUse) {
        QStyleOptionButton option;
        option.initFrom(r);
        option.text = r->text();
        const QRect contents = r->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, r);
        QVERIFY2(captionWidth(*r, r->text()) <= contents.width(), qPrintable(r->objectName()));
        QVERIFY2(contents.right() < r->width(), qPrintable(r->objectName()));
    }
    for (QLabel *l : {w.lblUse, w.lblVantrelText, w.lblVantrelSpeed, w.lblPicPath}) {
        QVERIFY2(captionWidth(*l, l->text()) <= l->width(), qPrintable(l->text()));
        QVERIFY2(l->fontMetrics().height() <= l->height(), qPrintable(l->text()));
    }
    // The last line of the tips included.
    const QStringList tips = w.Label1->lines();
    QVERIFY(tips.join(u' ') == w.Label1->text());
    QVERIFY(tips.size() * w.Label1->fontMetrics().height() <= w.Label1->height());
    for (const QString &line : tips)
        QVERIFY2(w.Label1->fontMetrics().horizontalAdvance(line) <= w.Label1->contentsRect().width(),
                 qPrintable(line));

    QStyleOptionComboBox option;
    option.initFrom(w.cboSpeed);
    const QRect entry = w.cboSpeed->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                            QStyle::SC_ComboBoxEditField, w.cboSpeed);
    QVERIFY(w.cboSpeed->fontMetrics().height() <= entry.height());
    for (int i = 0; i < w.cboSpeed->count(); ++i)
        QVERIFY2(w.cboSpeed->fontMetrics().horizontalAdvance(w.cboSpeed->itemText(i)) <= entry.width(),
                 qPrintable(w.cboSpeed->itemText(i)));

    if (designSizes) {
        // As at 96 dpi: fitting shrank nothing, and nothing grew with the DPI.
        const int button = DesignFont(ButtonFont()).pixelSize();
        const int label = DesignFont(LabelFont()).pixelSize();
        for (QPushButton *b : w.findChildren<QPushButton *>())
            QCOMPARE(b->fontInfo().pixelSize(), button);
        for (QWidget *c :
             std::initializer_list<QWidget *>{w.lblUse, w.optUse[0], w.optUse[1], w.Label1, w.lblPicPath})
            QCOMPARE(c->fontInfo().pixelSize(), label);
        QCOMPARE(w.txtPicPath->fontInfo().pixelSize(), DesignFont(QApplication::font()).pixelSize());
    }
}

// The one-line fields draw a frame: a border unlike their inside on each of the four sides.
void TestCaptionsFit::fieldsHaveFrames()
{
    bool missingStyle = false;
    const std::unique_ptr<RowWindow> row = openRow(&missingStyle);
    if (missingStyle)
        QSKIP("style not installed");
    if (!row)
        return;
    const Form1 &w = *row->f.form;
    w.txtPicPath->clear();
    for (QLineEdit *field : {w.txtFile, w.txtPicPath}) {
        QVERIFY(field->hasFrame());
        const QImage image = render(*field);
        const QPoint centre = image.rect().center();
        const QRgb inside = image.pixel(centre);
        auto borderAlong = [&](QPoint from, QPoint step) {
            for (int i = 0; i < 3; ++i, from += step) {
                if (image.pixel(from) != inside)
                    return true;
            }
            return false;
        };
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        QVERIFY2(borderAlong({0, centre.y()}, {1, 0}), qPrintable(field->objectName() + " left"));
        QVERIFY2(borderAlong({right, centre.y()}, {-1, 0}), qPrintable(field->objectName() + " right"));
        QVERIFY2(borderAlong({centre.x(), 0}, {0, 1}), qPrintable(field->objectName() + " top"));
        QVERIFY2(borderAlong({centre.x(), bottom}, {0, -1}), qPrintable(field->objectName() + " bottom"));
    }
}

// The tips label reaches under the text box's left border; its text stays clear of the box.
void TestCaptionsFit::tipsStayOutOfTheBox()
{
    bool missingStyle = false;
    const std::unique_ptr<RowWindow> row = openRow(&missingStyle);
    if (missingStyle)
        QSKIP("style not installed");
    if (!row)
        return;
    WrapLabel *tips = row->f.form->Label1;
    const QRect box = row->f.form->txtVantrel->geometry();
    QVERIFY(tips->geometry().intersects(box));

    const QImage image = render(*tips);
    int inkColumns = 0;
    int lastInk = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                lastInk = x;
                ++inkColumns;
                break;
            }
        }
    }
    QVERIFY(inkColumns > 0);
    QVERIFY2(tips->x() + lastInk < box.left(), qPrintable(QString::number(tips->x() + lastInk)));
    // Whatever else the label might draw there, the box is on top.
    const QObjectList order = row->f.form->children();
    QVERIFY(order.indexOf(tips) < order.indexOf(row->f.form->txtVantrel));
}

void TestCaptionsFit::longPathIsElided()
{
    FormFixture f;
    QVERIFY(f.load());
    f.form->show();
    auto *field = qobject_cast<PathField *>(f.form->txtPicPath);
    QVERIFY(field);
    QCOMPARE(field->shownText(), f.glyphs.path());

    const QString path =
        QStringLiteral("/home/somebody/pictures/banner glyph sets/a set with a long name/led-amber/");
    field->setText(path);
    QCOMPARE(field->text(), path);
    const QString shown = field->shownText();
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    const QStringList ends = shown.split(QChar(0x2026));
    QCOMPARE(ends.size(), 2);
    QVERIFY(!ends[0].isEmpty() && path.startsWith(ends[0]));
    QVERIFY(!ends[1].isEmpty() && path.endsWith(ends[1]));

    // Drawn where and as the field would draw that text itself.
    PathField same(f.form.get());
    same.setGeometry(field->geometry());
    same.setFont(field->font());
    same.setText(shown);
    same.show();
    QCOMPARE(same.shownText(), shown);
    QCOMPARE(render(*field), render(same));

    // With the focus, the whole path, to scroll through and copy.
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    field->setFocus();
    QVERIFY(field->hasFocus());
    QCOMPARE(field->shownText(), path);
}

void TestCaptionsFit::dialogCaptionsFit_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("language");
    for (int dpi : {96, 120, 144}) {
        for (const QString &language : Languages)
            QTest::addRow("%d %s", dpi, qPrintable(language)) << dpi << language;
    }
}

// The dialogs' captions too, under the default style.
void TestCaptionsFit::dialogCaptionsFit()
{
    QFETCH(int, dpi);
    QFETCH(QString, language);
    if (!runsAtFontDpi(dpi))
        return;
    const ScopedTranslation translation(language);
    QVERIFY(translation.ok());
    FormFixture f;
    QVERIFY(f.load());
    frmEditText edit(f.form.get());
    frmPicPath picPath([](const QString &) {}, f.settings, f.form.get());
    frmPreview preview(f.form.get());
    for (QDialog *dialog : std::initializer_list<QDialog *>{&edit, &picPath, &preview}) {
        dialog->ensurePolished();
        for (QWidget *control : dialog->findChildren<QWidget *>()) {
            if (qobject_cast<QPushButton *>(control) || qobject_cast<QLabel *>(control))
                QVERIFY2(captionFits(*control),
                         qPrintable(dialog->objectName() + u' ' + control->objectName()));
        }
    }
}

QTEST_MAIN(TestCaptionsFit)
#include "tst_captionsfit.moc"
