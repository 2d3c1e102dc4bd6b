// SPDX-License-Identifier: MIT
// The GNU Unifont .hex reader, and through the dispatching reader the gzip inflating in front of
// it: any bytes give a font within the limits or a one-line reason (see fontchecks.h).

#include "fontchecks.h"
#include "glyphs/consolefont.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    fontfuzz::checkFont(ReadHexFont(bytes, QStringLiteral("font"), &error), error);
    error.clear();
    fontfuzz::checkFont(ReadBitmapFontData(bytes, QStringLiteral("font"), FontRequest(), &error), error);
    return 0;
}
