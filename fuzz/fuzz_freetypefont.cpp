// SPDX-License-Identifier: MIT
// The BDF, PCF and OpenType bitmap reader, behind FreeType, and the gzip inflating in front of it:
// any bytes give a font within the limits or a one-line reason (see fontchecks.h). A BDF's bitmap
// rows are checked before FreeType sees them.

#include "fontchecks.h"
#include "glyphs/freetypefont.h"
#include "glyphs/gunzip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    FontRequest request;
    // The first byte picks the line height a size is chosen for, as --scale would.
    request.lineHeight = size > 0 ? 1 + data[0] % 40 : 26;
    fontfuzz::checkFont(ReadFreeTypeFont(bytes, QStringLiteral("font"), request, &error), error);
    // The same bytes as a gzip file, through the dispatching reader.
    error.clear();
    if (IsGzip(bytes))
        fontfuzz::checkFont(ReadBitmapFontData(bytes, QStringLiteral("font"), request, &error), error);
    return 0;
}
