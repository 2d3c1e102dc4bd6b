// SPDX-License-Identifier: MIT
#include "ledencoders.h"

#include "common.h"
#include "led/led.h"

#include <algorithm>
#include <cstring>

namespace bench {

namespace {

// Four outputs at 60 frames a second then cost at most 2.4 % of a core in encoding.
constexpr double GoalMicroseconds = 100.0;
// An even count, so a batch gives both pictures 250 frames, ends on the second one and lets the
// next batch open on the first: the turns carry on across batches.
constexpr int FramesPerBatch = 500;
constexpr int Batches = 7;

struct Figures
{
    double microseconds = 0; // the median batch's, a frame
    // Of one frame; -1 marks a measurement whose timed loop produced nothing.
    int datagrams = 0;
    qint64 bytes = 0;
};

// Two pictures taken in turns, so that no frame repeats the one before it.
Figures measure(const Led::Target &target)
{
    // One encoder serves the whole measurement, so setting it up stays outside the timed batches.
    Led::Encoder encoder(target);
    const Led::Picture first = Led::testPattern(target.width, target.height);
    Led::Picture second = first;
    // Moves the first three values to the end, so 1 2 3 4 5 6 becomes 4 5 6 1 2 3. The size stays
    // the same, and the picture needs at least three values.
    std::rotate(second.rgb.begin(), second.rgb.begin() + 3, second.rgb.end());
    Figures figures;
    for (const QByteArray &datagram : encoder.encode(first)) {
        ++figures.datagrams;
        figures.bytes += datagram.size();
    }
    std::vector<double> batches;
    qint64 sink = 0;
    for (int batch = 0; batch < Batches; ++batch) {
        const long long begin = nowNs();
        for (int frame = 0; frame < FramesPerBatch; ++frame)
            sink += encoder.encode(frame % 2 ? second : first).size();
        // Nanoseconds to microseconds, then to one frame: a batch of 20,000,000 ns is 20,000 us,
        // or 40 us a frame.
        batches.push_back(double(nowNs() - begin) / 1e3 / FramesPerBatch);
    }
    figures.microseconds = median(batches);
    if (sink == 0)
        figures.datagrams = -1; // keeps the loop from being optimised away
    return figures;
}

} // namespace

bool runLedEncoders()
{
    std::printf("10. LED sign encoders: one picture to one frame's datagrams (serpentine rows, GRB, gamma\n"
                "    2.2, brightness 200), the median of %d batches of %d frames, in this process.\n",
                Batches, FramesPerBatch);
    std::printf("    %-8s %-8s %10s %10s %10s\n", "protocol", "sign", "us/frame", "datagrams", "bytes");
    std::fflush(stdout);
    const char *const schemes[] = {"ddp", "sacn", "artnet", "wled"};
    const std::pair<int, int> sizes[] = {{32, 8}, {64, 32}, {128, 32}};
    double worst = 0;
    // A refused address clears this for good, yet the remaining rows are still measured and
    // printed.
    bool parsed = true;
    for (const char *scheme : schemes) {
        for (const auto &[width, height] : sizes) {
            const QString url =
                QStringLiteral("%1://127.0.0.1?width=%2&height=%3&layout=serpentine-rows&order=GRB"
                               "&gamma=2.2&brightness=200")
                    .arg(QLatin1String(scheme))
                    .arg(width)
                    .arg(height);
            // Holds either the target or a message saying why the address was refused, which takes
            // the row's place in the table.
            const auto target = Led::parseTarget(url);
            if (!std::holds_alternative<Led::Target>(target)) {
                std::printf("    %s: %s\n", qPrintable(url), qPrintable(std::get<QString>(target)));
                parsed = false;
                continue;
            }
            const Figures f = measure(std::get<Led::Target>(target));
            worst = std::max(worst, f.microseconds);
            std::printf("    %-8s %3dx%-4d %10.1f %10d %10lld\n", scheme, width, height, f.microseconds,
                        f.datagrams, f.bytes);
        }
    }
    // Both conditions are needed: if no address parsed, worst would still be 0 and pass on its
    // own. The unrounded figure is compared, so 100.04 us fails although the verdict line prints
    // it as 100.0.
    const bool met = parsed && worst <= GoalMicroseconds;
    std::printf("    Verdict: %s. Goal: every frame in at most %.0f us (the slowest took %.1f us).\n\n",
                verdict(met), GoalMicroseconds, worst);
    std::fflush(stdout);
    return met;
}

} // namespace bench
