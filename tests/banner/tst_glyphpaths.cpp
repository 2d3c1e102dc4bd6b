// SPDX-License-Identifier: MIT
#include "banner/banner.h"
#include "banner/glyphname.h"
#include "support/fakerow.h"

#include <QtTest>

// The engine builds each glyph's path once per folder; what it loads must still be the folder
// of the moment followed by the glyph's file name, for every character.
class TestGlyphPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCharacterInEveryFolder();
    void folderSwitchedBackAndForth();
};

void TestGlyphPaths::everyCharacterInEveryFolder()
{
    BannerState state;
    for (char16_t c = 0; c < 300; ++c)
        state.vantreltext.append(QChar(c));
    QString folder;
    FakeRow row;
    Banner banner(
        state, row, [&] { return folder; }, [] { return true; });

    // Twice through the same folder (paths now remembered), then through others.
    const QString folders[] = {"/one/", "/one/", "/two/", "", "/one/"};
    for (const QString &f : folders) {
        folder = f;
        for (int j = 1; j <= state.vantreltext.size() + 1; ++j) {
            row.paths.clear();
            banner.ShowChar(1, std::int16_t(j));
            const QStringView ch = j <= state.vantreltext.size()
                                       ? QStringView(state.vantreltext).sliced(j - 1, 1)
                                       : QStringView();
            const std::optional<QString> file = GlyphFileName(ch);
            // A character the names do not cover is looked for under its code point first; this
            // row has every file, so the search ends there.
            const bool byCodePoint = !ch.isEmpty() && ch != u" " && (!file || *file == u"space.bmp");
            if (byCodePoint)
                QCOMPARE(row.paths, QStringList{f + CodePointFileName(ch.front().unicode())});
            else
                QCOMPARE(row.paths, file ? QStringList{f + *file} : QStringList{});
        }
        row.paths.clear();
        QVERIFY(banner.BlankCell(3));
        QCOMPARE(row.paths, QStringList{f + "space.bmp"});
    }
}

void TestGlyphPaths::folderSwitchedBackAndForth()
{
    BannerState state;
    state.vantreltext = "a";
    QString folder = "/first/";
    FakeRow row;
    Banner banner(
        state, row, [&] { return folder; }, [] { return true; });
    banner.ShowChar(1, 1);
    folder = "/second/";
    banner.ShowChar(1, 1);
    banner.BlankCell(0);
    folder = "/first/";
    banner.ShowChar(1, 1);
    banner.BlankCell(0);
    // The same text in a string of its own: equal folders are one folder.
    folder = QString("/fir") + "st/";
    banner.ShowChar(1, 1);
    QCOMPARE(row.paths, (QStringList{"/first/_a.bmp", "/second/_a.bmp", "/second/space.bmp", "/first/_a.bmp",
                                     "/first/space.bmp", "/first/_a.bmp"}));
}

QTEST_GUILESS_MAIN(TestGlyphPaths)
#include "tst_glyphpaths.moc"
