// SPDX-License-Identifier: MIT
#include "remote/messages.h"
#include "support/glyphfolder.h"
#include "support/remoteclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <variant>

namespace {

// Waits only decide failure; a healthy run answers in a fraction of these.
constexpr int AnswerMs = 30'000;
const QSize Screen(1280, 1024);

// A helper program left behind by a test that was killed would run on for good.
void endWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// What vantrel-ctl printed, read as the banner's clients read a status; a default one where it
// printed none.
Remote::Status statusOf(const QString &output)
{
    return statusIn(QJsonDocument::fromJson(output.toUtf8()).object());
}

// A window's place as a failure message shows it.
QByteArray described(const Remote::WindowPlace &window)
{
    const auto coordinate = [](std::optional<int> c) {
        return c ? QString::number(*c) : QStringLiteral("?");
    };
    return QStringLiteral("%1x%2 at %3,%4 on %5%6%7")
        .arg(window.width)
        .arg(window.height)
        .arg(coordinate(window.x), coordinate(window.y), window.screen,
             window.onTop ? QStringLiteral(", on top") : QString(),
             window.docked.isEmpty() ? QString() : QStringLiteral(", docked at ") + window.docked)
        .toLocal8Bit();
}

} // namespace

// The program on an X desktop with a window manager (Xvfb and openbox, which the test starts):
// banners placed beside each other, at a place of the screen, and docked at its bottom edge,
// on every virtual desktop and keeping their space from maximised windows there.
class TestDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void twoBannersStandBesideEachOther();
    void aBannerGoesWhereItIsPut();
    void aDockedStripKeepsItsSpace();

private:
    QProcess *startBanner(const QString &instance, const QStringList &options);
    std::optional<Remote::WindowPlace> window(const QString &instance);
    QString run(const QString &program, const QStringList &arguments);
    // Starts openbox and waits for it to announce itself; false, with m_openboxSaid, when it did not.
    bool startWindowManager();
    // The work area of each virtual desktop, as the window manager gives it: "x, y, width, height".
    QStringList workAreas();
    // The pointer pressed and released at the middle of a banner's window.
    void click(const Remote::WindowPlace &window, int button);
    // A banner's window as the X server and the window manager have it: the one shown by that title,
    // once the window manager frames it; nothing while there is none, or more than one. Where the
    // banner says its frame stands is only the banner's word.
    struct Shown
    {
        QString id;
        QPoint frameTopLeft;
        QSize frameSize;
    };
    std::optional<Shown> shownWindow(const QString &instance, QString *seen);
    // Whether a banner's pop-up menu is open: a window of the program's that the window manager
    // does not frame, too tall for a tool tip.
    bool popUpMenuIsOpen();

    QTemporaryDir m_runtime;
    QTemporaryDir m_config;
    GlyphFolder m_glyphs;
    QProcessEnvironment m_environment;
    QProcess m_xvfb;
    QProcess m_openbox;
    QByteArray m_openboxOutput;
    QString m_openboxSaid;
    QString m_xSocket;
    std::vector<std::unique_ptr<QProcess>> m_banners;
};

void TestDesktop::initTestCase()
{
    for (const char *tool : {"Xvfb", "openbox", "xprop", "xdotool", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    QFile::setPermissions(m_runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A display of its own, whose number the server picks and tells.
    endWithTheTest(m_xvfb);
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {"-displayfd", "1", "-screen", "0",
                  QStringLiteral("%1x%2x24").arg(Screen.width()).arg(Screen.height()), "-nolisten", "tcp"});
    // Whether or not it told one, in time: the display below says which.
    (void)QTest::qWaitFor([&] { return m_xvfb.canReadLine() || m_xvfb.state() == QProcess::NotRunning; },
                          AnswerMs);
    const QString display = u':' + QString::fromLatin1(m_xvfb.readLine()).trimmed();
    if (display.size() == 1) {
        const QString state =
            m_xvfb.state() == QProcess::NotRunning
                ? QStringLiteral("exited with status %1").arg(m_xvfb.exitCode())
                : QStringLiteral("running, but no display told after %1 s").arg(AnswerMs / 1000);
        QFAIL(qPrintable(
            QStringLiteral("Xvfb %1; it said: %2")
                .arg(state, QString::fromLocal8Bit(m_xvfb.readAllStandardError().right(1024)).trimmed())));
    }
    m_xSocket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("DISPLAY"), display);
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    // The window manager is there once it has said so on the root window. One that has not said so
    // in time is asked again once, with why the first did not come up kept for the failure.
    QString why;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (startWindowManager())
            return;
        why += QStringLiteral("openbox, attempt %1: %2\n").arg(attempt + 1).arg(m_openboxSaid);
        m_openbox.kill();
        m_openbox.waitForFinished(AnswerMs);
    }
    QFAIL(qPrintable(why));
}

bool TestDesktop::startWindowManager()
{
    m_openboxOutput.clear();
    endWithTheTest(m_openbox);
    m_openbox.setProcessEnvironment(m_environment);
    // Read as it comes, so that a window manager with much to say never waits on a full pipe.
    m_openbox.setProcessChannelMode(QProcess::MergedChannels);
    QObject::disconnect(&m_openbox, &QProcess::readyRead, nullptr, nullptr);
    QObject::connect(&m_openbox, &QProcess::readyRead, &m_openbox,
                     [this] { m_openboxOutput.append(m_openbox.readAll().right(4096)); });
    m_openbox.start(QStringLiteral("openbox"), {"--sm-disable"});
    const bool announced = QTest::qWaitFor(
        [&] {
            return m_openbox.state() == QProcess::NotRunning ||
                   run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains(u"window id");
        },
        AnswerMs / 2);
    if (announced && m_openbox.state() != QProcess::NotRunning)
        return true;
    m_openboxSaid =
        m_openbox.state() == QProcess::NotRunning
            ? QStringLiteral("exited with status %1").arg(m_openbox.exitCode())
            : QStringLiteral("running, but nothing on the root window after %1 s").arg(AnswerMs / 2000);
    m_openboxSaid +=
        QStringLiteral("; it said: ") + QString::fromLocal8Bit(m_openboxOutput.right(1024)).trimmed();
    return false;
}

void TestDesktop::cleanupTestCase()
{
    for (const std::unique_ptr<QProcess> &banner : m_banners) {
        banner->kill();
        banner->waitForFinished(AnswerMs);
    }
    m_openbox.kill();
    m_openbox.waitForFinished(AnswerMs);
    // Asked to end, the server takes its socket and lock with it; killed, it would leave them.
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(AnswerMs)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(AnswerMs);
        }
    }
    if (!m_xSocket.isEmpty())
        QVERIFY2(!QFile::exists(m_xSocket), qPrintable(m_xSocket + QStringLiteral(" was left behind")));
}

QString TestDesktop::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(program, arguments);
    process.waitForFinished(AnswerMs);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QProcess *TestDesktop::startBanner(const QString &instance, const QStringList &options)
{
    auto banner = std::make_unique<QProcess>();
    endWithTheTest(*banner);
    banner->setProcessEnvironment(m_environment);
    banner->setProcessChannelMode(QProcess::ForwardedChannels);
    banner->start(QStringLiteral(VANTREL_PROGRAM),
                  QStringList{"--picture-folder", m_glyphs.path(), "--instance", instance} + options);
    m_banners.push_back(std::move(banner));
    return m_banners.back().get();
}

// Where the banner's window stands once it is mapped with its frame, as it says.
std::optional<Remote::WindowPlace> TestDesktop::window(const QString &instance)
{
    std::optional<Remote::WindowPlace> place;
    const bool answered = QTest::qWaitFor(
        [&] {
            place = statusOf(run(QStringLiteral(VANTREL_CTL), {"--instance", instance, "status"})).window;
            return place.has_value();
        },
        AnswerMs);
    return answered ? place : std::nullopt;
}

QStringList TestDesktop::workAreas()
{
    const QString line = run(QStringLiteral("xprop"), {"-root", "_NET_WORKAREA"});
    const QStringList numbers = line.section(u'=', 1).trimmed().split(u',', Qt::SkipEmptyParts);
    QStringList areas;
    for (qsizetype i = 0; i + 3 < numbers.size(); i += 4)
        areas.append(
            numbers.mid(i, 4).replaceInStrings(QStringLiteral(" "), QString()).join(QStringLiteral(", ")));
    return areas;
}

std::optional<TestDesktop::Shown> TestDesktop::shownWindow(const QString &instance, QString *seen)
{
    const QStringList ids =
        run(QStringLiteral("xdotool"),
            {"search", "--onlyvisible", "--name", QStringLiteral("^Vantrel \\[%1\\]").arg(instance)})
            .split(u'\n', Qt::SkipEmptyParts);
    *seen = QStringLiteral("shown windows of %1: %2")
                .arg(instance, ids.isEmpty() ? QStringLiteral("none") : ids.join(u' '));
    if (ids.size() != 1)
        return std::nullopt;
    // Left, right, top, bottom: there once the window manager manages the window.
    const QString extents = run(QStringLiteral("xprop"), {"-id", ids[0], "_NET_FRAME_EXTENTS"});
    const QStringList sides = extents.section(u'=', 1).split(u',', Qt::SkipEmptyParts);
    const QString info = run(QStringLiteral("xwininfo"), {"-id", ids[0]});
    auto number = [&info](const char *label) {
        return QRegularExpression(QLatin1String(label) + QStringLiteral(": *(-?\\d+)"))
            .match(info)
            .captured(1)
            .toInt();
    };
    *seen += QStringLiteral("; %1; %2").arg(extents.trimmed(), info.simplified().left(300));
    if (sides.size() != 4)
        return std::nullopt;
    const QMargins frame(sides[0].trimmed().toInt(), sides[2].trimmed().toInt(), sides[1].trimmed().toInt(),
                         sides[3].trimmed().toInt());
    const QRect client(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                       number("Height"));
    const QRect outer = client.marginsAdded(frame);
    return Shown{ids[0], outer.topLeft(), outer.size()};
}

void TestDesktop::click(const Remote::WindowPlace &window, int button)
{
    const int x = window.x.value_or(0) + window.width / 2;
    const int y = window.y.value_or(0) + window.height / 2;
    run(QStringLiteral("xdotool"),
        {"mousemove", QString::number(x), QString::number(y), "click", QString::number(button)});
}

bool TestDesktop::popUpMenuIsOpen()
{
    const QStringList shown =
        run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "vantrel"}).split(u'\n');
    for (const QString &id : shown) {
        if (id.isEmpty())
            continue;
        const QString info = run(QStringLiteral("xwininfo"), {"-id", id});
        const QRegularExpression height(QStringLiteral("Height: (\\d+)"));
        if (info.contains(QStringLiteral("Override Redirect State: yes")) &&
            height.match(info).captured(1).toInt() >= 100)
            return true;
    }
    return false;
}

void TestDesktop::twoBannersStandBesideEachOther()
{
    startBanner(QStringLiteral("first"), {});
    // The first stands in the middle, centred with its title bar, before the second asks.
    Remote::WindowPlace first;
    const bool centred = QTest::qWaitFor(
        [&] {
            first = window(QStringLiteral("first")).value_or(Remote::WindowPlace{});
            return first.height > 254 && first.x.value_or(0) == (Screen.width() - first.width) / 2 &&
                   first.y.value_or(0) == (Screen.height() - first.height) / 2;
        },
        AnswerMs);
    QVERIFY2(centred, described(first).constData());
    startBanner(QStringLiteral("second"), {});
    // Right below the first, once its own frame is known too.
    Remote::WindowPlace second;
    const bool below = QTest::qWaitFor(
        [&] {
            second = window(QStringLiteral("second")).value_or(Remote::WindowPlace{});
            return second.x.value_or(0) == first.x.value_or(0) &&
                   second.y.value_or(0) == first.y.value_or(0) + first.height;
        },
        AnswerMs);
    QVERIFY2(below, described(second).constData());
    for (const char *name : {"first", "second"})
        run(QStringLiteral(VANTREL_CTL), {"--instance", QString::fromLatin1(name), "quit"});
}

void TestDesktop::aBannerGoesWhereItIsPut()
{
    startBanner(QStringLiteral("corner"), {"--at", "bottom-right", "--on-top"});
    Remote::WindowPlace place;
    QVERIFY(QTest::qWaitFor(
        [&] {
            place = window(QStringLiteral("corner")).value_or(Remote::WindowPlace{});
            return place.x.value_or(0) + place.width == Screen.width() &&
                   place.y.value_or(0) + place.height == Screen.height();
        },
        AnswerMs));
    QVERIFY(place.onTop);
    // Moved by a script, frame and all.
    run(QStringLiteral(VANTREL_CTL), {"--instance", "corner", "move", "30", "40"});
    QVERIFY(QTest::qWaitFor(
        [&] { return window(QStringLiteral("corner")).value_or(Remote::WindowPlace{}).x.value_or(0) == 30; },
        AnswerMs));
    QCOMPARE(window(QStringLiteral("corner")).value_or(Remote::WindowPlace{}).y.value_or(0), 40);
    // Off top and on again: each time a new window to the desktop, framed anew where the old frame
    // stood. Once the window manager has framed the new window, nothing moves it any more: it must
    // stand there then, as the X server has it and as the banner says.
    for (const bool on : {false, true, false, true, false}) {
        run(QStringLiteral(VANTREL_CTL), {"--instance", "corner", "on-top", on ? "on" : "off"});
        QString seen;
        const bool framedThere = QTest::qWaitFor(
            [&] {
                place = window(QStringLiteral("corner")).value_or(Remote::WindowPlace{});
                if (place.onTop != on)
                    return false;
                const std::optional<Shown> shown = shownWindow(QStringLiteral("corner"), &seen);
                return shown && shown->frameTopLeft == QPoint(30, 40) && place.x.value_or(0) == 30 &&
                       place.y.value_or(0) == 40;
            },
            AnswerMs);
        QVERIFY2(framedThere, qPrintable(seen + QStringLiteral("; the banner says ") + described(place)));
    }
    run(QStringLiteral(VANTREL_CTL), {"--instance", "corner", "quit"});
}

void TestDesktop::aDockedStripKeepsItsSpace()
{
    startBanner(QStringLiteral("docked"), {"--dock", "bottom", "--text", "Docked", "--start"});
    Remote::WindowPlace place;
    QVERIFY(QTest::qWaitFor(
        [&] {
            place = window(QStringLiteral("docked")).value_or(Remote::WindowPlace{});
            return place.docked == u"bottom" && place.y.value_or(0) + place.height == Screen.height();
        },
        AnswerMs));
    // The strip alone, no title bar, in the middle of the bottom edge.
    const int height = place.height;
    const int width = place.width;
    QCOMPARE(height, 26);
    QCOMPARE(width, 400);
    QCOMPARE(place.x.value_or(0), (Screen.width() - width) / 2);
    // Its space asked for in the properties of the one window shown by its title, on every virtual
    // desktop, and kept by the window manager on each: the work area that maximised windows fill
    // stops short of it.
    const QStringList ids =
        run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Vantrel \\[docked\\]"})
            .split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(ids.size() == 1,
             qPrintable(QStringLiteral("shown windows of the docked banner: ") + ids.join(u' ')));
    const QString id = ids[0];
    const QString strut =
        QStringLiteral("_NET_WM_STRUT_PARTIAL(CARDINAL) = 0, 0, 0, %1, 0, 0, 0, 0, 0, 0, %2, %3")
            .arg(height)
            .arg((Screen.width() - width) / 2)
            .arg((Screen.width() - width) / 2 + width - 1);
    QCOMPARE(run(QStringLiteral("xprop"), {"-id", id, "_NET_WM_STRUT_PARTIAL"}).trimmed(), strut);
    QCOMPARE(run(QStringLiteral("xprop"), {"-id", id, "_NET_WM_DESKTOP"}).trimmed(),
             QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"));
    const QString whole = QStringLiteral("0, 0, %1, %2").arg(Screen.width()).arg(Screen.height());
    const QString aboveTheStrip =
        QStringLiteral("0, 0, %1, %2").arg(Screen.width()).arg(Screen.height() - height);
    auto everyDesktopHas = [this](const QString &area) {
        return QTest::qWaitFor(
            [&] {
                const QStringList areas = workAreas();
                return areas.size() > 1 && areas.count(area) == areas.size();
            },
            AnswerMs);
    };
    QVERIFY2(everyDesktopHas(aboveTheStrip), qPrintable(workAreas().join(u'/')));

    // A click leaves it docked. Its menu, which opens only once the click is taken, holds Undock,
    // which gives the space back and leaves the strip a window of its own where it stood.
    click(place, 1);
    click(place, 3);
    QVERIFY(QTest::qWaitFor([&] { return popUpMenuIsOpen(); }, AnswerMs));
    run(QStringLiteral("xdotool"), {"key", "d"});
    QVERIFY(QTest::qWaitFor(
        [&] {
            const std::optional<Remote::WindowPlace> now = window(QStringLiteral("docked"));
            return now && now->docked.isEmpty();
        },
        AnswerMs));
    QCOMPARE(statusOf(run(QStringLiteral(VANTREL_CTL), {"--instance", "docked", "status"})).compact, true);
    QVERIFY2(everyDesktopHas(whole), qPrintable(workAreas().join(u'/')));

    // Docked again from outside, while shown with its frame: the window the desktop has then is a
    // new one, and it is that one which stands at the edge and keeps the space.
    run(QStringLiteral(VANTREL_CTL), {"--instance", "docked", "dock", "top"});
    QVERIFY(QTest::qWaitFor(
        [&] {
            place = window(QStringLiteral("docked")).value_or(Remote::WindowPlace{});
            return place.docked == u"top" && place.y.value_or(0) == 0 && place.height == height;
        },
        AnswerMs));
    QVERIFY2(
        everyDesktopHas(
            QStringLiteral("0, %1, %2, %3").arg(height).arg(Screen.width()).arg(Screen.height() - height)),
        qPrintable(workAreas().join(u'/')));
    // Restoring the window ends the docking too.
    run(QStringLiteral(VANTREL_CTL), {"--instance", "docked", "restore"});
    QVERIFY(QTest::qWaitFor(
        [&] {
            const std::optional<Remote::WindowPlace> now = window(QStringLiteral("docked"));
            return now && now->docked.isEmpty();
        },
        AnswerMs));
    QVERIFY2(everyDesktopHas(whole), qPrintable(workAreas().join(u'/')));
    run(QStringLiteral(VANTREL_CTL), {"--instance", "docked", "quit"});
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
