// SPDX-License-Identifier: MIT
// The sequencer over any sequence of texts, one per pass: empty, one character, short, exactly a
// row, long, with tokens, drawn from picture folders that change now and then, even part of the
// way through a pass, and now and then a preparation that fails so that the owner stops and starts
// again; once at start-up, also the longest texts and longer ones (cut by text preparation).
// At every tick: the row is asked for exactly the loads the steps' loops describe, in order, each
// from the current folder (so no cell outside the row is ever touched, and at most 40 a tick);
// mode stays 1..3 while running; mode and position are what the steps give when worked out in
// int, every value on the way fitting the 16-bit fields. At every restart the pass has had the
// number of frames its length and its starting position give, and a long pass has left the whole
// row blank; a pass whose text is of the other family than the one before enters from its own
// family's position, its first tick blanking the row first.

#include "banner/banner.h"
#include "banner/glyphname.h"
#include "text/preparetext.h"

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
#include <unordered_map>
#include <utility>
#include <vector>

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
constexpr int LongLength = CellRow::CellCount;

bool fitsInt16(int value)
{
    return value >= std::numeric_limits<std::int16_t>::min() &&
           value <= std::numeric_limits<std::int16_t>::max();
}

// Frames of a pass that starts with `mode` 1 at position p, for a text of length L: EnterLong
// stays until position <= 0, EnterShort until position >= L.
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

// Picture folders a pass may draw from; a pass may switch to another one part of the way through.
const QStringList Folders{QStringLiteral("/glyphs/"), QStringLiteral("/other glyphs/"), QString(),
                          QStringLiteral("C:\\Glyphs\\"), QStringLiteral("/gl\u00fcphs/")};

// The glyph file of each UTF-16 unit (and, last, of the empty string), looked up once: the
// expected loads of a tick then cost no allocations of their own.
class GlyphFiles
{
public:
    // Null when the character has no glyph.
    const QString *of(QStringView ch)
    {
        const std::size_t slot = ch.isEmpty() ? NoChar : ch.front().unicode();
        if (!m_known[slot]) {
            m_known[slot] = true;
            m_files[slot] = GlyphFileName(ch);
        }
        return m_files[slot] ? &*m_files[slot] : nullptr;
    }

    // The file that draws c by its code point, worked out here on its own.
    const QString *codePoint(char32_t c)
    {
        auto [it, added] = m_codePoints.try_emplace(c);
        if (added) {
            QString hex = QString::number(uint(c), 16).toUpper();
            while (hex.size() < 4)
                hex.prepend(u'0');
            it->second = QStringLiteral("U+") + hex + QStringLiteral(".bmp");
        }
        return &it->second;
    }

private:
    std::unordered_map<char32_t, QString> m_codePoints;
    static constexpr std::size_t NoChar = 0x10000;
    std::vector<bool> m_known = std::vector<bool>(NoChar + 1);
    std::vector<std::optional<QString>> m_files = std::vector<std::optional<QString>>(NoChar + 1);
};

GlyphFiles glyphFiles;

struct Load
{
    int cell;
    QString path;
};

struct Expected
{
    int cell;
    const QString *file;
};

bool sameLoads(const std::vector<Load> &loads, const std::vector<Expected> &expected, const QString &folder)
{
    if (loads.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const QString &path = loads[i].path;
        const QString &file = *expected[i].file;
        if (loads[i].cell != expected[i].cell || path.size() != folder.size() + file.size() ||
            !path.startsWith(folder) || !path.endsWith(file))
            return false;
    }
    return true;
}

// Records every load of a tick; the engine must ask for exactly the loads the steps describe.
class CheckingRow : public CellRow
{
public:
    explicit CheckingRow(const QString &folder)
        : m_folder(folder)
    {
        loads.reserve(2 * Cells);
    }

    bool setCellPicture(int cellIndex, const QString &path) override
    {
        check(cellIndex >= 0 && cellIndex < Cells, "a cell outside the row was touched");
        check(path.startsWith(m_folder), "a picture from outside the current picture folder");
        loads.push_back({cellIndex, path});
        if (!hasFile(QStringView(path).sliced(m_folder.size())))
            return false;
        m_shown[std::size_t(cellIndex)] = {path, m_folder.size()};
        return true;
    }

    // Every named glyph is there; of the code-point files, those of even code points.
    static bool hasFile(QStringView file)
    {
        if (!file.startsWith(u"U+"))
            return true;
        return file.sliced(2, file.size() - 6).toUInt(nullptr, 16) % 2 == 0;
    }

    bool allBlank() const
    {
        return std::all_of(m_shown.begin(), m_shown.end(), [](const Shown &shown) {
            return QStringView(shown.path).sliced(std::min(shown.folderSize, shown.path.size())) ==
                   BlankGlyph;
        });
    }

    std::vector<Load> loads;

private:
    struct Shown
    {
        QString path;
        qsizetype folderSize = 0;
    };
    const QString &m_folder;
    std::array<Shown, Cells> m_shown;
};

// One pass as the input has it: its typed text (nothing for a preparation that fails), the
// picture folder, and the frame before which the folder changes (0 for never) and to which one.
struct Pass
{
    std::optional<QString> typed;
    int folder = 0;
    int switchFrame = 0;
    int switchTo = 0;
};

using NextPass = std::function<Pass()>;

// Drives the banner as its window does, one typed text per pass, for a number of passes.
class Run
{
public:
    Run(int passes, const QDateTime &now, NextPass next)
        : m_row(m_folder)
        , m_banner(
              m_state, m_row, [this] { return m_folder; }, [this] { return prepare(); })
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
        m_row.loads.clear();
        const Banner::StartResult started = m_banner.Start();
        if (started == Banner::StartResult::TextFailed) {
            check(!m_pass.typed, "Start reported a failure that did not happen");
            check(m_row.loads.empty(), "a failed Start drew");
            check(m_state.mode == BannerState::Stopped, "a failed Start left the stopped mode");
            --m_passesLeft; // Start turns the failure into Stop
            return;
        }
        check(started == Banner::StartResult::Started, "the row could not be blanked");
        check(m_state.mode == BannerState::Entering, "Start did not enter");
        std::vector<Expected> blanks;
        for (int i = 0; i < Cells; ++i)
            blank(blanks, i);
        check(sameLoads(m_row.loads, blanks, m_folder), "Start did not blank the row from the left");
        check(m_state.position == familyStart(length()), "Start's position is not the text's own");
        beginPass();
    }

    void tickWhileStopped()
    {
        const BannerState before = m_state;
        m_row.loads.clear();
        check(m_banner.Tick(), "a stopped tick reported a failure");
        check(m_row.loads.empty(), "a stopped tick drew");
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
        if (m_frames + 1 == m_pass.switchFrame)
            m_folder = Folders.at(m_pass.switchTo);
        m_chars = m_state.vantreltext.toUcs4();
        stepLoads(m_draws, m_state.mode, m_state.position, L);
        if (std::exchange(m_blankFirst, false)) {
            std::vector<Expected> first;
            for (int i = 0; i < Cells; ++i)
                blank(first, i);
            m_draws.insert(m_draws.begin(), first.begin(), first.end());
        }

        m_row.loads.clear();
        const QString folder = m_folder; // a restart may change it once the step has drawn
        const int prepared = m_prepared;
        const bool ok = m_banner.Tick();
        ++m_frames;
        // Twenty blanks and 21 characters, each perhaps looked for by its code point first, and at
        // a pass's first tick perhaps the whole row blanked before.
        check(m_row.loads.size() <= 4 * Cells + 2, "one tick loaded more than 82 pictures");
        // A restart prepares the next text and may change the folder only after the step drew.
        check(sameLoads(m_row.loads, m_draws, folder), "not the loads the step describes");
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
        // A text of the other family enters from its own position, as at Start.
        int position = want.position;
        if (ok && familyStart(length()) != want.position) {
            position = familyStart(length());
            m_blankFirst = true;
        }
        check(m_state.mode == want.mode && m_state.position == position,
              "not the restart's mode and position");
        --m_passesLeft;
        if (!ok) {
            check(!m_pass.typed, "a restart reported a failure that did not happen");
            m_banner.Stop(); // as the owner does
            return;
        }
        check(m_pass.typed.has_value(), "a failed preparation went unreported");
        beginPass();
    }

    void beginPass()
    {
        m_passLength = length();
        m_frames = 0;
        m_passFrames = framesPerPass(m_state.position, m_passLength);
        check(m_banner.passFrames() == m_passFrames, "the engine counts another length for the pass");
        check(m_banner.framesShown() == 0, "a pass begins with frames already shown");
    }

    // In characters: a character beyond the Basic Multilingual Plane is one cell.
    int length() const { return int(m_state.vantreltext.toUcs4().size()); }

    bool prepare()
    {
        ++m_prepared;
        m_pass = m_next();
        if (!m_pass.typed)
            return false;
        check(PrepareText(
                  {Source::Text, *m_pass.typed, {}}, [this] { return m_now; }, m_state.vantreltext),
              "typed text failed to prepare");
        m_folder = Folders.at(m_pass.folder);
        return true;
    }

    // The loads of ShowChar(k, j) and BlankCell(i) as described for the row and the text now.
    void show(std::vector<Expected> &loads, int k, int j) const
    {
        if (k < 1 || k > Cells || j < 1)
            return;
        if (j > int(m_chars.size())) {
            loads.push_back({k - 1, glyphFiles.of(QStringView())});
            return;
        }
        const char32_t c = char32_t(m_chars[j - 1]);
        const QString unit = QStringView(QChar::fromUcs4(c)).toString();
        const QString *named = unit.size() == 1 ? glyphFiles.of(unit) : glyphFiles.of(QStringView());
        // A character the names do not cover, the space aside, is looked for by its code point first.
        if (c != U' ' && (!named || *named == BlankGlyph)) {
            const QString *byCodePoint = glyphFiles.codePoint(c);
            loads.push_back({k - 1, byCodePoint});
            if (CheckingRow::hasFile(*byCodePoint))
                return;
        }
        if (named)
            loads.push_back({k - 1, named});
    }
    void blank(std::vector<Expected> &loads, int i) const
    {
        if (i >= 0 && i < Cells)
            loads.push_back({i, glyphFiles.of(QStringView())});
    }

    // The loads one step makes, from the steps' own loops, in int.
    void stepLoads(std::vector<Expected> &loads, int mode, int p, int L) const
    {
        loads.clear();
        if (L >= LongLength) {
            if (mode == 1) {
                for (int k = p, j = 1; k <= 20; ++k, ++j)
                    show(loads, k, j);
            } else if (mode == 2) {
                for (int k = 1, j = p; k <= 20; ++k, ++j)
                    show(loads, k, j);
            } else {
                for (int k = 1, j = p; k <= L - p + 1; ++k, ++j)
                    show(loads, k, j);
                blank(loads, L - p + 1);
            }
        } else if (mode == 1) {
            for (int k = 1; k <= 20 - p; ++k)
                blank(loads, k - 1);
            for (int k = 20 - p, j = 1; k <= 20; ++k, ++j)
                show(loads, k, j);
        } else if (mode == 2) {
            for (int k = p, j = 1; k <= p + L; ++k, ++j)
                show(loads, k, j);
            for (int i = p + L; i <= 19; ++i)
                blank(loads, i);
        } else {
            for (int k = 1, j = p + 1; k <= L - p; ++k, ++j)
                show(loads, k, j);
            for (int k = L - p + 1; k <= 20; ++k)
                blank(loads, k - 1); // cell numbers below 1 are skipped
        }
    }

    QString m_folder = Folders.at(0);
    BannerState m_state;
    QList<uint> m_chars; // the text's characters for the tick being checked
    CheckingRow m_row;
    Banner m_banner;
    QDateTime m_now;
    NextPass m_next;
    Pass m_pass;
    std::vector<Expected> m_draws;

    bool m_blankFirst = false; // the next tick blanks the row before its step
    int m_passesLeft = 0;
    int m_prepared = 0;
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

// The next pass from the fuzzer's input: a piece of it, repeated to a length of some class, and
// the folders to draw from.
Pass passFromInput(FuzzedDataProvider &input)
{
    Pass pass;
    pass.folder = input.ConsumeIntegralInRange(0, int(Folders.size()) - 1);
    pass.switchFrame = input.ConsumeIntegralInRange(0, 63);
    pass.switchTo = input.ConsumeIntegralInRange(0, int(Folders.size()) - 1);
    // An exhausted input reads as zero, which must not fail every pass.
    if (input.ConsumeIntegralInRange(0, 15) == 15)
        return pass;
    const int kind = input.ConsumeIntegralInRange(0, 7);
    std::string bytes = input.ConsumeRandomLengthString(24);
    if (bytes.empty())
        bytes = "x";
    // Latin-1 or UTF-8: the second brings characters beyond the Basic Multilingual Plane, two
    // UTF-16 units and one cell each (and, cut by the lengths below, lone surrogates).
    const QString piece = input.ConsumeBool() ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
                                              : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    switch (kind) {
    case 0:
        pass.typed = QString();
        break;
    case 1:
        pass.typed = piece.left(1);
        break;
    case 2:
        pass.typed = repeated(piece, input.ConsumeIntegralInRange(2, 19));
        break;
    case 3:
        pass.typed = repeated(piece, 20);
        break;
    case 4:
        pass.typed = repeated(piece, input.ConsumeIntegralInRange(21, 64));
        break;
    case 5:
        pass.typed = repeated(piece, input.ConsumeIntegralInRange(65, 400));
        break;
    default:
        pass.typed = piece; // tokens and all
        break;
    }
    return pass;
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
    Run run(int(texts.size()), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), [&] {
        Pass pass;
        pass.typed = texts.at(std::min(next++, texts.size() - 1));
        pass.switchFrame = 30000; // the long passes change folder near their end
        pass.switchTo = int(next % Folders.size());
        return pass;
    });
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
    Run run(passes, now, [&input] { return passFromInput(input); });
    run.go();
    return 0;
}
