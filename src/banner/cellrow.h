#pragma once

#include <QString>

// The row of picture cells the banner draws into, indexed 0 to CellCount - 1 from the left.
class CellRow
{
public:
    static constexpr int CellCount = 20;

    virtual ~CellRow() = default;

    // Reads the picture file at path and shows it in the cell. When the file cannot be read as a
    // picture, the cell keeps what it showed and the call returns false.
    virtual bool setCellPicture(int cellIndex, const QString &path) = 0;
};
