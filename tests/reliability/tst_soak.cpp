// SPDX-License-Identifier: MIT
#include "probes.h"
#include "support/formfixture.h"
#include "text/filechannel.h"

#include <QEventLoop>
#include <QRandomGenerator>
#include <QSaveFile>

using namespace std::chrono_literals;
using namespace probes;

// The real window at the fastest speed for a while, as it runs on a desktop where other programs
// rewrite its files: the text file changes every pass, glyph files are replaced on disk (in
// place, by rename, and half-written for a frame). Open files must come back to what they were,
// and resident memory must stop growing once the program has warmed up.
//
// VANTREL_SOAK_SECONDS sets the length of the run (default 100 s, of which a fifth is warm-up).
class TestSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fastestSpeedWithChangingFiles();

private:
    QTemporaryDir m_settingsDir;
};

namespace {

struct Sample
{
    qint64 ms;
    qint64 resident;
    int descriptors;
    int glyphDescriptors;
};

// The next pass's text: any length a user might give, tokens and 8-bit characters included.
QByteArray nextText(QRandomGenerator &random)
{
    static const int lengths[] = {0, 1, 5, 19, 20, 21, 45, 80, 300};
    static const QByteArray pieces[] = {"/n", "/d", "/t", "\r\n", "\xe9", " "};
    const int length = lengths[random.bounded(int(std::size(lengths)))];
    QByteArray text;
    while (text.size() < length) {
        if (random.bounded(8) == 0)
            text += pieces[random.bounded(int(std::size(pieces)))];
        else
            text += char(random.bounded(33, 127));
    }
    return text.left(length);
}

} // namespace

void TestSoak::initTestCase()
{
    isolateSettings(m_settingsDir);
}

void TestSoak::fastestSpeedWithChangingFiles()
{
    const int seconds = qEnvironmentVariableIsSet("VANTREL_SOAK_SECONDS")
                            ? std::max(10, qEnvironmentVariableIntValue("VANTREL_SOAK_SECONDS"))
                            : 100;
    const qint64 runMs = seconds * 1000LL;
    const qint64 warmUpMs = runMs / 5;
    const HangGuard guard("the soak run", std::chrono::seconds(seconds + 60));

    FormFixture f;
    Form1 &w = *f.form;
    QVERIFY(f.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QTemporaryDir textDir;
    const QString textPath = textDir.filePath("banner.txt");
    QRandomGenerator random(2026);
    QVERIFY(writeFile(textPath, "Soak /t"));
    f.chooserAnswer = textPath;
    w.optUse[0]->click();
    w.cmdBrowse_Click();
    w.selectSpeed(6);
    QCOMPARE(w.run().state().speed, 1);

    const int descriptorsBefore = openDescriptors();
    const qint64 residentBefore = residentBytes();

    qint64 ticks = 0, passes = 0, textRewrites = 0, inPlace = 0, renamed = 0, torn = 0;
    bool stoppedByItself = false;
    std::int16_t lastMode = BannerState::Stopped;
    QString tornGlyph;
    QByteArray tornRest;
    quint32 colour = 0;
    const QStringList glyphs = GlyphFileNames();

    auto replaceGlyph = [&](const QString &name) {
        const QByteArray bytes = solidPicture(qRgb(int(colour & 0xff), int((colour >> 8) & 0xff), 77));
        ++colour;
        const QString path = f.glyphs.filePath(name);
        switch (colour % 3) {
        case 0:
            writeFile(path, bytes);
            ++inPlace;
            break;
        case 1: {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
                file.commit();
            ++renamed;
            break;
        }
        default:
            // Half now and the rest one frame later: the frame in between may read half a file.
            if (tornGlyph.isEmpty()) {
                writeFile(path, bytes.left(bytes.size() / 2));
                tornGlyph = path;
                tornRest = bytes;
                ++torn;
            }
            break;
        }
    };

    // Runs right after each of the window's own ticks.
    connect(w.Timer1, &QTimer::timeout, &w, [&] {
        ++ticks;
        if (!tornGlyph.isEmpty()) {
            writeFile(tornGlyph, tornRest);
            tornGlyph.clear();
        }
        const std::int16_t mode = w.run().state().mode;
        if (mode == BannerState::Stopped)
            stoppedByItself = true;
        if (lastMode == BannerState::Leaving && mode == BannerState::Entering) {
            ++passes;
            const QByteArray text = nextText(random);
            if (passes % 2 == 0) {
                writeFile(textPath, text);
            } else {
                QSaveFile file(textPath);
                if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
                    file.commit();
            }
            ++textRewrites;
            for (int i = 0; i < 3; ++i)
                replaceGlyph(glyphs.at(random.bounded(int(glyphs.size()))));
        }
        lastMode = mode;
    });

    QList<Sample> samples;
    QElapsedTimer clock;
    QTimer sampler;
    sampler.setInterval(1000);
    connect(&sampler, &QTimer::timeout, &w, [&] {
        samples.append({clock.elapsed(), residentBytes(), openDescriptors(), countDescriptors(true)});
    });

    clock.start();
    w.cmdStart_Click();
    QCOMPARE(w.run().state().mode, BannerState::Entering);
    sampler.start();
    // A plain event loop: QTest::qWait sleeps between its rounds of events, which would hold the
    // banner to a hundred frames a second.
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(runMs), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    sampler.stop();
    const bool runningAtTheEnd = w.run().state().mode != BannerState::Stopped;
    w.cmdStop_Click();
    if (!tornGlyph.isEmpty())
        writeFile(tornGlyph, tornRest);
    const qint64 elapsed = clock.elapsed();

    // The figures, whatever the outcome.
    const auto warm =
        std::find_if(samples.cbegin(), samples.cend(), [&](const Sample &s) { return s.ms >= warmUpMs; });
    QVERIFY2(warm != samples.cend(), "no sample after the warm-up");
    const int baseline = warm->descriptors;
    // Anything Stop leaves to the event loop may close a file late: wait for the count to come
    // back, up to a bound only a leak reaches.
    (void)QTest::qWaitFor([&] { return openDescriptors() == baseline; }, 10000);
    const int descriptorsAfter = openDescriptors();
    int fewest = baseline, most = baseline, mostGlyphs = 0;
    qint64 residentMost = warm->resident;
    for (auto s = warm; s != samples.cend(); ++s) {
        fewest = std::min(fewest, s->descriptors);
        most = std::max(most, s->descriptors);
        mostGlyphs = std::max(mostGlyphs, s->glyphDescriptors);
        residentMost = std::max(residentMost, s->resident);
    }
    const qint64 growth = residentMost - warm->resident;
    qInfo("soak: %.1f s at %d ms, %lld frames (%.0f/s), %lld passes, %lld text rewrites, %lld glyph "
          "replacements (%lld in place, %lld renamed, %lld half-written for a frame)",
          double(elapsed) / 1000, int(w.run().state().speed), ticks, double(ticks) * 1000 / double(elapsed),
          passes, textRewrites, inPlace + renamed + torn, inPlace, renamed, torn);
    qInfo("soak: open descriptors %d before Start, %d after warm-up, %d..%d while running, %d after Stop; "
          "at most %d glyph files held open",
          descriptorsBefore, baseline, fewest, most, descriptorsAfter, mostGlyphs);
    qInfo("soak: resident %.1f MB before Start, %.1f MB after warm-up (%.0f s), at most %.1f MB later "
          "(+%.2f MB), %.1f MB at the end, %lld samples",
          double(residentBefore) / MiB, double(warm->resident) / MiB, double(warm->ms) / 1000,
          double(residentMost) / MiB, double(growth) / MiB, double(samples.last().resident) / MiB,
          qint64(samples.size()));

    QVERIFY2(!stoppedByItself, "the banner stopped by itself");
    QVERIFY(runningAtTheEnd);
    QVERIFY2(passes >= 20, qPrintable(QString("only %1 passes").arg(passes)));
    QVERIFY(torn > 0 && renamed > 0 && inPlace > 0);
    QVERIFY(!FileChannel::one().isOpen());
    QCOMPARE(fewest, baseline);
    QCOMPARE(most, baseline);
    QCOMPARE(descriptorsAfter, baseline);
    // A file replaced on disk is let go of once its new one is read: never more held than names.
    QVERIFY2(mostGlyphs <= glyphs.size(), qPrintable(QString::number(mostGlyphs)));
    if (underAddressSanitizer())
        qInfo("soak: resident memory not judged: the sanitizer's quarantine grows by design");
    else
        QVERIFY2(growth < 8 * MiB,
                 qPrintable(QString("resident memory grew by %1 KB after the warm-up").arg(growth / 1024)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
