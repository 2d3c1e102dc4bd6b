// SPDX-License-Identifier: MIT
#include "support/fakerow.h"

#include <QFileInfo>

// Records what the drawing code asks of a cell row, so that tests can check it afterwards.
// setCellPicture counts and logs a call before it checks it, so failed loads show in the tallies
// too. text() reads only the names that were stored.
FakeRow::FakeRow()
    : m_cells(CellCount, QString())
{}

bool FakeRow::setCellPicture(int cellIndex, const QString &path)
{
    ++loads;
    if (frameDepth == 0)
        ++loadsOutsideFrames;
    paths.append(path);
    if (cellIndex < 0 || cellIndex >= CellCount) {
        ++outOfRange;
        return false;
    }
    // Only the part after the last slash is kept: /glyphs/A.bmp is stored as A.bmp. A name listed
    // as missing leaves the cell's earlier name in place.
    const QString name = path.section(u'/', -1);
    if (missing.contains(name))
        return false;
    m_cells[cellIndex] = name;
    return true;
}

QString FakeRow::text() const
{
    QString out;
    for (const QString &name : m_cells) {
        if (name.isEmpty())
            out += u'-';
        else if (name == QStringLiteral("space.bmp"))
            out += u' ';
        else if (name.size() == 5 && name.endsWith(QStringLiteral(".bmp")))
            out += name.front();
        else if (name.size() == 6 && name.startsWith(u'_'))
            out += name.at(1);
        else if (name.startsWith(QStringLiteral("U+")) && name.endsWith(QStringLiteral(".bmp")))
            out += QChar::fromUcs4(char32_t(name.mid(2, name.size() - 6).toUInt(nullptr, 16)));
        else
            out += u'?';
    }
    return out;
}
