// SPDX-License-Identifier: MIT
#pragma once

#include "remote/messages.h"

#include <QList>
#include <QString>

namespace Remote {

// The LED signs a banner sends its row to, as a script may change them.
class Leds
{
public:
    virtual ~Leds() = default;

    // Adds the sign at url, drawn from the glyphs in glyphFolder (empty: the banner's own); what is
    // wrong with url or the folder, or nothing when added.
    virtual QString add(const QString &url, const QString &glyphFolder) = 0;
    // False when no output has that URL.
    virtual bool remove(const QString &url) = 0;
    virtual QList<LedOutput> outputs() const = 0;
};

} // namespace Remote
