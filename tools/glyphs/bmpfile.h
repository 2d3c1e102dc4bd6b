// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// An uncompressed 24-bit Windows bitmap of the picture, rows bottom up, as every BMP reader takes.
QByteArray EncodeBmp(const QImage &picture);

// Writes bytes to a new file at path in one go, with as few system calls as the system allows: a
// set of tens of thousands of glyphs spends its time here. On failure returns false and says why.
bool WriteNewFile(const QString &path, const QByteArray &bytes, QString *error);
