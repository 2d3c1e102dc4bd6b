// SPDX-License-Identifier: MIT
#pragma once

#include "banner/cellrow.h"
#include "banner/glyphreader.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <array>
#include <vector>

// The cell row that reads glyph files from disk. Every draw reads the file as it is on disk at
// that moment; within a frame each file is read once, and what it held then is shown in every cell
// of the frame that shows it; a load outside a frame reads the file for itself. What a cell shows
// is the decoded picture of the bytes last read for it; a cell whose file comes back byte for byte
// the same keeps its picture without decoding or repainting.
class PictureRow : public CellRow
{
public:
    PictureRow();

    void beginFrame() override;
    void endFrame() override;
    bool setCellPicture(int cellIndex, const QString &path) override;
    int cellCount() const override { return int(m_cells.size()); }
    // Cells added are empty; cells taken away are forgotten.
    void setCellCount(int cells) override;

    // The picture of a cell; null until one has been loaded into it.
    const QImage &picture(int cellIndex) const
    {
        return m_cells.at(static_cast<std::size_t>(cellIndex)).picture;
    }
    // How many times a glyph file has been read from disk (or found missing).
    quint64 fileReads() const { return m_fileReads; }

protected:
    // Called after a cell's picture has been replaced by a different one.
    virtual void pictureChanged(int cellIndex) { Q_UNUSED(cellIndex); }
    // Called after the row took another number of cells.
    virtual void cellCountChanged() {}

private:
    // One glyph file: its bytes and their decoded picture as last read. They stand for the file's
    // content only within the frame that read them (frame); in a later frame the file is read
    // again, and the picture is taken from here only when the bytes come back the same.
    struct GlyphFile
    {
        explicit GlyphFile(const QString &path)
            : place(path)
        {}
        GlyphReader::Place place;
        QByteArray bytes;
        size_t digest = 0; // of bytes: different digests, different bytes
        QImage picture;
        quint64 frame = 0;      // the frame that last read the file; 0 for none
        bool readable = false;  // whether that read gave a picture
        bool oversized = false; // too large to keep past the frame
    };

    struct Cell
    {
        QByteArray bytes; // shares its data with the GlyphFile it came from
        size_t digest = 0;
        QImage picture;
    };

    // The files last asked for by path, found without hashing the path: the caller's path strings
    // are long-lived, and one held here keeps its characters where they are. Valid while no file
    // was added to or taken from m_files (generation), which may move them.
    struct Recent
    {
        QString path;
        GlyphFile *file = nullptr;
        quint64 generation = 0;
    };

    GlyphFile &fileAt(const QString &path);
    // The file as this frame reads it, or nullptr when it cannot be read as a picture.
    const GlyphFile *current(GlyphFile &file, const Cell &cell);
    // Reads the whole file into m_buffer; its size, or -1 when it cannot be read or is too large.
    qsizetype readFile(GlyphFile &file);
    // Makes bytes and picture the file's, within the memory bound.
    void keep(GlyphFile &file, const QByteArray &bytes, const QImage &picture);
    void forgetPictures();
    void forgetFiles();

    std::vector<Cell> m_cells;
    QHash<QString, GlyphFile> m_files;
    std::array<Recent, 64> m_recent; // indexed by the top 6 bits of a mixed address
    quint64 m_filesGeneration = 1;
    qsizetype m_keptBytes = 0;    // file bytes and picture memory kept in m_files
    bool m_oversizedKept = false; // some file holds a picture to let go of at the end of the frame
    QByteArray m_buffer;          // the bytes of the load in progress, kept for the next load
    quint64 m_frame = 0;
    int m_frameDepth = 0;
    GlyphReader m_reader;
    quint64 m_fileReads = 0;
};
