// The sequencer over any sequence of texts, one per pass: empty, one character, short, exactly a
// row, long, with tokens, and now and then a preparation that fails so that the owner stops and
// starts again; once at start-up, also the longest texts and longer ones (cut by text
// preparation). At every tick: no cell outside the row is touched, a tick loads at most 40
// pictures, mode stays 1..3 while running, and mode and position are what the steps give when
// worked out in int, every value on the way fitting the 16-bit fields. At every restart the pass
// has had the number of frames its length and its starting position give, and a long pass has
// left the whole row blank.

#include "banner.h"
#include "preparetext.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <optional>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "sequencer: %s\n", what);
    __builtin_trap();
}

void check(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

constexpr int Cells = CellRow::CellCount;
constexpr int LongLength = Banner::LongTextLength;

bool fitsInt16(int value)
{
    return value >= std::numeric_limits<std::int16_t>::min() &&
           value <= std::numeric_limits<std::int16_t>::max();
}

// Frames of a pass that starts with `mode` 1 at position p, for a text of length L. A pass
// usually starts where its own family starts (20 for a long text, 0 for a short one); after a
// restart it starts where the previous text's family starts, and only the entering phase
// differs: EnterLong stays until position <= 0, EnterShort until position >= L.
int framesPerPass(int p, int L)
{
    if (L >= LongLength)
        return std::max(1, p) + std::max(1, L - 20) + 20;
    return std::max(1, L - p) + (20 - L) + std::max(1, L - 1);
}

// The frame counts stated for a pass started in its own family's starting position.
int ownFamilyFrames(int L)
{
    if (L >= LongLength)
        return 20 + std::max(1, L - 20) + 20;
    if (L >= 2)
        return L + 19;
    return L == 1 ? 21 : 22;
}

int familyStart(int L)
{
    return L >= LongLength ? LongLength : 0;
}

// What one step does to mode and position, in int: the counter moved by one, then the phase's
// end test.
struct Step
{
    int mode;
    int position;
    bool restarts;
    int moved = 0;
};

Step phaseStep(int mode, int position, int L)
{
    if (L >= LongLength) {
        switch (mode) {
        case 1:
            return position - 1 <= 0 ? Step{2, 2, false} : Step{1, position - 1, false};
        case 2:
            return position + 1 >= L - 18 ? Step{3, L - 18, false} : Step{2, position + 1, false};
        default:
            return position + 1 >= L + 2 ? Step{1, LongLength, true} : Step{3, position + 1, false};
        }
    }
    switch (mode) {
    case 1:
        return position + 1 >= L ? Step{2, 20 - L, false} : Step{1, position + 1, false};
    case 2:
        return position - 1 == 0 ? Step{3, 1, false} : Step{2, position - 1, false};
    default:
        return position + 1 >= L ? Step{1, 0, true} : Step{3, position + 1, false};
    }
}

Step nextStep(int mode, int position, int L)
{
    Step step = phaseStep(mode, position, L);
    const bool down = mode == 1 ? L >= LongLength : mode == 2 && L < LongLength;
    step.moved = down ? position - 1 : position + 1;
    return step;
}

const QString Folder = QStringLiteral("/glyphs/");

class CheckingRow : public CellRow
{
public:
    bool setCellPicture(int cellIndex, const QString &path) override
    {
        check(cellIndex >= 0 && cellIndex < Cells, "a cell outside the row was touched");
        check(path.startsWith(Folder), "a picture from outside the picture folder");
        m_shown[std::size_t(cellIndex)] = path;
        ++loads;
        return true;
    }

    bool allBlank() const
    {
        return std::all_of(m_shown.begin(), m_shown.end(), [](const QString &path) {
            return path.size() == Folder.size() + 9 && path.endsWith(u"space.bmp");
        });
    }

    int loads = 0;

private:
    std::array<QString, Cells> m_shown;
};

// The typed text of the next pass, or nothing for a preparation that fails.
using NextText = std::function<std::optional<QString>()>;

// Drives the banner as its window does, one typed text per pass, for a number of passes.
class Run
{
public:
    Run(int passes, const QDateTime &now, NextText next)
        : m_banner(
              m_state, m_row, [] { return Folder; }, [this] { return prepare(); })
        , m_now(now)
        , m_next(std::move(next))
        , m_passesLeft(passes)
    {}

    void go()
    {
        while (m_passesLeft > 0) {
            if (m_state.mode == BannerState::Stopped) {
                tickWhileStopped();
                start();
            } else {
                tick();
            }
        }
    }

private:
    // Start: prepare, blank the row, enter from the text's own starting position.
    void start()
    {
        if (!prepare()) {
            --m_passesLeft; // Start turns the failure into Stop
            return;
        }
        m_state.mode = BannerState::Entering;
        check(m_banner.BlankRow(), "the row could not be blanked");
        check(m_row.allBlank(), "Start left a cell unblanked");
        m_state.position = m_banner.startPosition();
        check(m_state.position == familyStart(length()), "Start's position is not the text's own");
        beginPass();
    }

    void tickWhileStopped()
    {
        const BannerState before = m_state;
        const int loads = m_row.loads;
        check(m_banner.Tick(), "a stopped tick reported a failure");
        check(m_row.loads == loads, "a stopped tick drew");
        check(m_state.mode == before.mode && m_state.position == before.position, "a stopped tick moved");
    }

    void tick()
    {
        const int L = length();
        check(L <= MaxTextLength, "a text longer than the banner can carry");
        check(m_state.mode >= BannerState::Entering && m_state.mode <= BannerState::Leaving,
              "mode out of range");
        const Step want = nextStep(m_state.mode, m_state.position, L);
        check(fitsInt16(want.moved) && fitsInt16(want.position), "position would overflow");

        const int loads = m_row.loads;
        const int prepared = m_prepared;
        const bool ok = m_banner.Tick();
        ++m_frames;
        check(m_row.loads - loads <= 2 * Cells, "one tick loaded more than 40 pictures");
        check(m_frames <= m_passFrames, "the pass runs longer than its length gives");

        if (!want.restarts) {
            check(ok, "a tick without a restart reported a failure");
            check(m_prepared == prepared, "the text was prepared in the middle of a pass");
            check(m_state.mode == want.mode && m_state.position == want.position,
                  "not the step's mode and position");
            return;
        }
        check(m_prepared == prepared + 1, "the pass ended without preparing the next text");
        check(m_frames == m_passFrames, "the pass ended early");
        if (m_passLength >= LongLength)
            check(m_row.allBlank(), "a long pass did not leave the row blank");
        check(m_state.mode == want.mode && m_state.position == want.position,
              "not the restart's mode and position");
        --m_passesLeft;
        if (!ok) {
            check(!m_lastPrepareOk, "a restart reported a failure that did not happen");
            m_state.mode = BannerState::Stopped; // the owner stops the banner
            return;
        }
        check(m_lastPrepareOk, "a failed preparation went unreported");
        beginPass();
    }

    void beginPass()
    {
        m_passLength = length();
        m_frames = 0;
        m_passFrames = framesPerPass(m_state.position, m_passLength);
    }

    int length() const { return int(m_state.vantreltext.size()); }

    bool prepare()
    {
        ++m_prepared;
        const std::optional<QString> typed = m_next();
        m_lastPrepareOk = typed.has_value();
        if (!typed)
            return false;
        check(PrepareText(
                  {Source::Text, *typed, {}}, [this] { return m_now; }, m_state.vantreltext),
              "typed text failed to prepare");
        return true;
    }

    BannerState m_state;
    CheckingRow m_row;
    Banner m_banner;
    QDateTime m_now;
    NextText m_next;

    int m_passesLeft = 0;
    int m_prepared = 0;
    bool m_lastPrepareOk = true;
    int m_passLength = 0;
    int m_frames = 0;
    int m_passFrames = 0;
};

QString repeated(const QString &piece, qsizetype n)
{
    QString text;
    while (text.size() < n)
        text += piece;
    text.truncate(n);
    return text;
}

// The next text from the fuzzer's input: a piece of it, repeated to a length of some class.
std::optional<QString> textFromInput(FuzzedDataProvider &input)
{
    // An exhausted input reads as zero, which must not fail every pass.
    if (input.ConsumeIntegralInRange(0, 15) == 15)
        return std::nullopt;
    const int kind = input.ConsumeIntegralInRange(0, 7);
    std::string bytes = input.ConsumeRandomLengthString(24);
    if (bytes.empty())
        bytes = "x";
    const QString piece = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    switch (kind) {
    case 0:
        return QString();
    case 1:
        return piece.left(1);
    case 2:
        return repeated(piece, input.ConsumeIntegralInRange(2, 19));
    case 3:
        return repeated(piece, 20);
    case 4:
        return repeated(piece, input.ConsumeIntegralInRange(21, 64));
    case 5:
        return repeated(piece, input.ConsumeIntegralInRange(65, 400));
    default:
        return piece; // tokens and all
    }
}

// Texts at and past the bound: a pass of some 32800 frames takes a second here, far too slow
// to leave to the fuzzer, so the longest passes run once at start-up, each way into the family.
void runLongestTexts()
{
    const QString overLong = repeated(QStringLiteral("Ab/n:"), MaxTextLength + 40);
    const QStringList texts{
        QStringLiteral("abc"), overLong,  repeated(QStringLiteral("Z"), MaxTextLength - 1),
        QStringLiteral("Hi"),  QString(), overLong};
    qsizetype next = 0;
    Run run(int(texts.size()), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
            [&]() -> std::optional<QString> { return texts.at(std::min(next++, texts.size() - 1)); });
    run.go();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    for (int L = 0; L <= MaxTextLength; ++L) {
        if (framesPerPass(familyStart(L), L) != ownFamilyFrames(L))
            fail("the general frame count disagrees with the stated one");
    }
    runLongestTexts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(input.ConsumeIntegral<std::int64_t>(), Qt::UTC);
    const int passes = input.ConsumeIntegralInRange(1, 12);
    Run run(passes, now, [&input] { return textFromInput(input); });
    run.go();
    return 0;
}
