// SPDX-License-Identifier: MIT
#include "support/fakerow.h"

#include <QFileInfo>

// Logs picture requests and keeps the name each cell last accepted, so that a row can be compared
// as text. setCellPicture() counts and records a call before it checks the index and the missing
// set, so a refused call is logged too while the cell keeps its former name. text() turns the
// names back into characters, mostly through characterOf().
FakeRow::FakeRow(int cells)
    : m_cells(cells, QString())
{}

bool FakeRow::setCellPicture(int cellIndex, const QString &path)
{
    ++loads;
    if (frameDepth == 0)
        ++loadsOutsideFrames;
    paths.append(path);
    const QString name = path.section(u'/', -1);
    const QChar drawn = characterOf(name);
    calls.append(QString::number(cellIndex) + (drawn == u' ' ? QChar(u'.') : drawn));
    if (cellIndex < 0 || cellIndex >= m_cells.size()) {
        ++outOfRange;
        return false;
    }
    if (missing.contains(name))
        return false;
    m_cells[cellIndex] = name;
    return true;
}

QChar FakeRow::characterOf(const QString &name)
{
    if (name.isEmpty())
        return u'-';
    if (name == QStringLiteral("space.bmp"))
        return u' ';
    if (name.size() == 5 && name.endsWith(QStringLiteral(".bmp")))
        return name.front();
    if (name.size() == 6 && name.startsWith(u'_'))
        return name.at(1);
    return u'?';
}

QString FakeRow::text() const
{
    QString out;
    for (const QString &name : m_cells) {
        // Two characters of prefix and four of suffix are cut: "U+00E9.bmp" has ten, leaving
        // "00E9", read as hexadecimal.
        if (name.startsWith(QStringLiteral("U+")) && name.endsWith(QStringLiteral(".bmp")))
            out += QChar::fromUcs4(char32_t(name.mid(2, name.size() - 6).toUInt(nullptr, 16)));
        else
            out += characterOf(name);
    }
    return out;
}
