// SPDX-License-Identifier: MIT
#pragma once

#include "banner/glyphname.h"

#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QtEndian>
#include <QtTest>

// Every file name a character can ask for, worked out here rather than taken from the maker.
inline QStringList expectedGlyphFiles()
{
    QStringList names;
    for (char16_t c = 0; c < 128; ++c) {
        if (const auto name = GlyphFileName(QStringView(&c, 1)); name && !names.contains(*name))
            names.append(*name);
    }
    return names;
}

// One glyph file is an uncompressed 24-bit Windows bitmap of the given size that Qt reads back.
inline void verifyGlyphFile(const QString &path, QSize size)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.size() >= 54, qPrintable(path));
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    const auto i32 = [&](int at) { return qFromLittleEndian<qint32>(bytes.constData() + at); };
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(u32(14), 40u); // BITMAPINFOHEADER, the header every Windows reader knows
    QCOMPARE(i32(18), size.width());
    QCOMPARE(qAbs(i32(22)), size.height());
    QCOMPARE(u16(26), 1);  // planes
    QCOMPARE(u16(28), 24); // bits a pixel
    QCOMPARE(u32(30), 0u); // BI_RGB: no compression
    const int stride = (size.width() * 3 + 3) / 4 * 4;
    QCOMPARE(bytes.size(), int(u32(10)) + stride * size.height());

    QImageReader reader(path, "bmp");
    const QImage picture = reader.read();
    QVERIFY2(!picture.isNull(), qPrintable(path + QLatin1String(": ") + reader.errorString()));
    QCOMPARE(picture.size(), size);
}

// The folder holds every glyph file, each one well formed.
inline void verifyCompleteSet(const QString &folder, QSize size = QSize(20, 26))
{
    const QStringList names = expectedGlyphFiles();
    QCOMPARE(names.size(), 94);
    for (const QString &name : names) {
        verifyGlyphFile(folder + QLatin1Char('/') + name, size);
        if (QTest::currentTestFailed())
            return;
    }
}
