#pragma once

#include "banner/cellrow.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <array>

// The cell row that reads each glyph file from disk at every load. What a cell shows is the
// decoded picture of the bytes it last read; a cell whose file comes back byte for byte the same
// keeps its picture without decoding or repainting it.
class PictureRow : public CellRow
{
public:
    PictureRow();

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
    // One glyph file as last read: its bytes and their decoded picture. The file is still read at
    // every load; only when it comes back with the same bytes is the picture taken from here.
    struct GlyphFile
    {
        QByteArray nativePath; // the path as the system takes it, encoded once
        QByteArray bytes;
        QImage picture;
    };

    struct Cell
    {
        QByteArray bytes; // shares its data with the GlyphFile it came from
        QImage picture;
    };

    // Reads the whole file into m_buffer; its size, or -1 when it cannot be read or is too large.
    qsizetype readFile(const QString &path, const GlyphFile &file);
    // Remembers the cell's new bytes and picture as the file's, within the memory bound.
    void keep(GlyphFile &file, const Cell &cell);
    void forgetPictures();
    void forgetFiles();

    std::array<Cell, CellCount> m_cells;
    QHash<QString, GlyphFile> m_files;
    qsizetype m_keptBytes = 0; // file bytes and picture memory kept in m_files
    QByteArray m_buffer;       // the bytes of the load in progress, kept for the next load
};
