// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary picture folder of real BMP files, each filled with a colour of its own so that a
// loaded picture tells which file it came from.
class GlyphFolder
{
public:
    // All 94 glyph files (GlyphFileNames), or only the given file names.
    GlyphFolder();
    explicit GlyphFolder(const QStringList &fileNames);

    bool isValid() const { return m_dir.isValid(); }
    // The folder with its trailing separator, as the picture folder setting holds it.
    QString path() const;
    QString filePath(const QString &fileName) const;

    // Writes (or rewrites) one glyph file as a 20 x 26 BMP.
    void write(const QString &fileName, QRgb colour);
    void write(const QString &fileName);
    void remove(const QString &fileName);

    // The file name whose colour the picture carries; empty for an unknown or null picture.
    QString nameOf(const QImage &picture) const;

    static QRgb colourOf(const QString &fileName);

private:
    QTemporaryDir m_dir;
    QHash<QRgb, QString> m_names;
};
