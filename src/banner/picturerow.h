#pragma once

#include "cellrow.h"

#include <QByteArray>
#include <QHash>
#include <QImage>

#include <array>

// The cell row that reads each glyph file from disk at every load. What a cell shows is the
// decoded picture of the bytes it last read; a cell whose file comes back byte for byte the same
// keeps its picture without decoding or repainting it.
class PictureRow : public CellRow
{
public:
    bool setCellPicture(int cellIndex, const QString &path) override;

    // The picture of a cell; null until one has been loaded into it.
    const QImage &picture(int cellIndex) const
    {
        return m_cells.at(static_cast<std::size_t>(cellIndex)).picture;
    }

protected:
    // Called after a cell's picture has been replaced by a different one.
    virtual void pictureChanged(int cellIndex) { Q_UNUSED(cellIndex); }

private:
    struct Cell
    {
        QByteArray bytes;
        QImage picture;
    };

    QImage decode(const QByteArray &bytes);

    std::array<Cell, CellCount> m_cells;
    // Decoded pictures by file content: a glyph read again with the same bytes needs no decoding.
    // Only the content counts, so a file replaced on disk is decoded afresh at its next load.
    QHash<QByteArray, QImage> m_decoded;
    qsizetype m_decodedBytes = 0; // file bytes and picture memory of m_decoded
};
