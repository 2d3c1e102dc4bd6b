// SPDX-License-Identifier: MIT
#pragma once

// What the reliability tests measure about their own process, and the hostile files they make.

#include "banner/glyphname.h"
#include "support/glyphfolder.h"
#include "support/testfiles.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_UNDER_ASAN 1
#endif
#endif

namespace probes {

constexpr qint64 MiB = 1024 * 1024;

// AddressSanitizer keeps freed memory in a quarantine of up to 256 MB and maps shadow memory for
// every allocation, so resident memory tells little about the program there.
inline constexpr bool underAddressSanitizer()
{
#ifdef VANTREL_UNDER_ASAN
    return true;
#else
    return false;
#endif
}

// Extra resident memory a bound allows for the sanitizer's own bookkeeping.
inline qint64 sanitizerSlack()
{
    return underAddressSanitizer() ? 320 * MiB : 0;
}

// The processor time this process has used since start(), as QElapsedTimer gives the time passed.
// A bound on how long work takes is set in it: on a busy machine the wall clock runs on while the
// process waits its turn, and a healthy program would seem slow.
class CpuClock
{
public:
    void start() { m_startNs = nowNs(); }
    void restart() { start(); }
    qint64 nsecsElapsed() const { return nowNs() - m_startNs; }
    qint64 elapsed() const { return nsecsElapsed() / 1'000'000; }

private:
    static qint64 nowNs()
    {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    qint64 m_startNs = nowNs();
};

inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Resident memory now, from /proc/self/statm.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

// Starts a new measurement of peak resident memory (Linux 4.0 and later).
inline bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Peak resident memory since the last reset, from VmHWM in /proc/self/status.
inline qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The peak resident growth over a piece of work, measured from a fresh peak.
class PeakGrowth
{
public:
    PeakGrowth()
        : m_valid(resetPeakResident())
        , m_start(residentBytes())
    {}
    // -1 when the kernel cannot reset the peak.
    qint64 bytes() const { return m_valid ? peakResidentBytes() - m_start : -1; }

private:
    bool m_valid;
    qint64 m_start;
};

// Open file descriptors of the process, from /proc/self/fd (the listing's own one included, the
// same each time): those open on glyph pictures (*.bmp), which the picture row keeps open between
// frames, apart (glyphs true) or left out (glyphs false).
inline int countDescriptors(bool glyphs)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        const bool glyph =
            target.endsWith(QLatin1String(".bmp")) || target.endsWith(QLatin1String(".bmp (deleted)"));
        count += glyph == glyphs;
    }
    return count;
}

// Every descriptor but the glyph files held open, so that the banner's first look at a glyph does
// not count as a leak; how many of those it holds, the soak run bounds.
inline int openDescriptors()
{
    return countDescriptors(false);
}

// Ends the process with a message when a piece of work does not finish in time: a hang shows as
// a failure naming what hung, not as a test killed by CTest minutes later.
class HangGuard
{
public:
    HangGuard(const char *what, std::chrono::seconds limit)
        : m_thread([this, what, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                std::fprintf(stderr, "FAIL! hung for %lld s: %s\n", static_cast<long long>(limit.count()),
                             what);
                std::fflush(stderr);
                std::_Exit(3);
            }
        })
    {}
    ~HangGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

inline QByteArray encode(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// A glyph-sized picture of one colour, as a file of the given format.
inline QByteArray solidPicture(QRgb colour, const char *format = "BMP")
{
    QImage picture(20, 26, QImage::Format_RGB32);
    picture.fill(colour);
    return encode(picture, format);
}

// A BMP file header and BITMAPINFOHEADER with whatever values the caller gives, then the payload.
struct BmpHeader
{
    qint32 width = 20;
    qint32 height = 26;
    quint16 bitsPerPixel = 24;
    quint32 compression = 0; // 1 RLE8, 2 RLE4, 3 bit fields
    quint32 coloursUsed = 0;
    quint32 pixelOffset = 0; // 0: right after the headers and palette
    quint32 headerSize = 40;
    quint32 paletteColour = 0x00ff00;
};

inline QByteArray bmp(const BmpHeader &h, const QByteArray &payload)
{
    QByteArray b;
    auto put16 = [&b](quint16 v) {
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
    };
    auto put32 = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    quint32 paletteEntries = 0;
    if (h.bitsPerPixel <= 8 && h.bitsPerPixel > 0)
        paletteEntries = h.coloursUsed ? h.coloursUsed : (1u << h.bitsPerPixel);
    if (paletteEntries > 256)
        paletteEntries = 0; // a declared palette larger than any real one is not written out
    const quint32 offset = h.pixelOffset ? h.pixelOffset : 14 + 40 + paletteEntries * 4;
    b.append("BM");
    put32(offset + quint32(payload.size()));
    put32(0);
    put32(offset);
    put32(h.headerSize);
    put32(quint32(h.width));
    put32(quint32(h.height));
    put16(1);
    put16(h.bitsPerPixel);
    put32(h.compression);
    put32(quint32(payload.size()));
    put32(2835);
    put32(2835);
    put32(h.coloursUsed);
    put32(0);
    for (quint32 i = 0; i < paletteEntries; ++i)
        put32(h.paletteColour);
    b.append(payload);
    return b;
}

// The RLE stream that ends the bitmap at once: the decoder fills every pixel with colour 0.
inline QByteArray rleEndOfBitmap()
{
    return QByteArray("\0\1", 2);
}

// The file name whose GlyphFolder colour a picture carries, for glyph sets written outside a
// GlyphFolder; empty for a null or foreign picture.
inline QString glyphNameOf(const QImage &picture)
{
    if (picture.isNull())
        return {};
    const QRgb colour = picture.pixel(0, 0) & RGB_MASK;
    for (const QString &name : GlyphFileNames()) {
        if ((GlyphFolder::colourOf(name) & RGB_MASK) == colour)
            return name;
    }
    return {};
}

// Writes the full set of 94 glyph files into an existing folder, in GlyphFolder's colours.
inline bool writeGlyphSet(const QString &folder)
{
    for (const QString &name : GlyphFileNames()) {
        if (!writeFile(QDir(folder).filePath(name), solidPicture(GlyphFolder::colourOf(name))))
            return false;
    }
    return true;
}

} // namespace probes
