// SPDX-License-Identifier: MIT
#include "feed/log.h"

#include <cstdio>

namespace Feed::Log {

namespace {

bool beVerbose = false;

void write(const QString &line)
{
    // One line is one line, whatever a source's words held.
    QString flat = line;
    flat.replace(u'\n', u' ').replace(u'\r', u' ');
    const QByteArray bytes = QStringLiteral("vantrel-feed: %1\n").arg(flat).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void setVerbose(bool verbose)
{
    beVerbose = verbose;
}

bool verbose()
{
    return beVerbose;
}

void failure(const QString &line)
{
    write(line);
}

void info(const QString &line)
{
    if (beVerbose)
        write(line);
}

} // namespace Feed::Log
