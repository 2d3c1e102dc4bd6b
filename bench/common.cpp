#include "common.h"

#include "banner/glyphname.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace bench {

GlyphSet::GlyphSet()
{
    if (!m_dir.isValid())
        return;
    QStringList names;
    for (char16_t c = 0; c < 128; ++c) {
        const std::optional<QString> name = GlyphFileName(QStringView(&c, 1));
        if (name && !names.contains(*name))
            names.append(*name);
    }
#ifdef VANTREL_DEFAULT_GLYPHS
    const QDir defaultSet(QStringLiteral(VANTREL_DEFAULT_GLYPHS));
    if (defaultSet.exists(BlankGlyph.toString())) {
        m_origin = QStringLiteral("the default set drawn by the build (") + defaultSet.path() + u')';
        for (const QString &name : names) {
            if (QFile::copy(defaultSet.filePath(name), path() + name))
                ++m_fileCount;
        }
    }
#endif
    if (m_fileCount == 0) {
        m_origin = QStringLiteral("plain coloured 20 x 26 BMPs");
        for (qsizetype i = 0; i < names.size(); ++i) {
            QImage picture(20, 26, QImage::Format_RGB32);
            picture.fill(qRgb(int(10 + 2 * i), int(200 - i), int((53 * i) % 256)));
            if (picture.save(path() + names.at(i), "BMP"))
                ++m_fileCount;
        }
    }
    m_fileBytes = QFileInfo(path() + BlankGlyph.toString()).size();
    m_valid = m_fileCount == names.size();
}

QString longText()
{
    QString text;
    while (text.size() < 300)
        text += QStringLiteral("The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN "
                               "LIQUOR JUGS! 0123456789 (ok?) $4.50 + 7% = \"fair\" #1 @ 12:30 ");
    return text;
}

QString shortText()
{
    return QStringLiteral("Hello, World!");
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace bench
