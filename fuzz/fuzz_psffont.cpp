// SPDX-License-Identifier: MIT
// The PSF 1 and 2 console font reader: any bytes, headers that lie included, give a font within the
// limits or a one-line reason (see fontchecks.h).

#include "fontchecks.h"
#include "glyphs/consolefont.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    fontfuzz::checkFont(ReadPsfFont(bytes, QStringLiteral("font"), &error), error);
    return 0;
}
