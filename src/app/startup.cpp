// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include "app/xserver.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// On Wayland a program can neither learn nor set where its window stands, which would leave the
// banner without its centring and its keep-on-screen watchdog; XWayland can do both. Prefer it
// unless the user chose a platform.
void preferPositionableWindows(int argc, char **argv)
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return;
    }
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qEnvironmentVariableIsSet("DISPLAY") &&
        xServerAnswers())
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
}

namespace {

bool onWaylandSession()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

} // namespace

void placeThroughXWayland(int argc, char **argv)
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    if (!onWaylandSession() || !qEnvironmentVariableIsSet("DISPLAY"))
        return;
    // Qt takes the last -platform given, before QT_QPA_PLATFORM; the first of a list it can start.
    int given = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            given = ++i;
    }
    const QByteArray chosen = given ? QByteArray(argv[given]) : qgetenv("QT_QPA_PLATFORM");
    const bool wayland =
        chosen.isEmpty() ? qgetenv("XDG_SESSION_TYPE") == "wayland" : chosen.startsWith("wayland");
    // A DISPLAY that names no live server leaves the window on Wayland, which refuses the place.
    if (!wayland || !xServerAnswers())
        return;
    static char xcb[] = "xcb";
    if (given)
        argv[given] = xcb;
    else
        qputenv("QT_QPA_PLATFORM", xcb);
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
}

bool placementHolds(const QString &option, QString *line)
{
    if (QGuiApplication::platformName().startsWith(u"wayland")) {
        const QString display = qEnvironmentVariable("DISPLAY");
        *line = QStringLiteral("%1: placing windows needs X11, and this Wayland session has no X server (%2)")
                    .arg(option, display.isEmpty()
                                     ? QStringLiteral("DISPLAY is not set")
                                     : QStringLiteral("none answers at DISPLAY \"%1\"").arg(display));
        return false;
    }
    if (onWaylandSession() && QGuiApplication::platformName() == u"xcb")
        *line = QStringLiteral("placing windows needs X11; using XWayland");
    return true;
}

// The banner repaints the same cells every tick. Through shared memory, Qt must wait for a round
// trip to the X server before painting over an area the server may still be reading, and that
// wait also wakes Qt's X event thread: every frame. Sent over the connection, a frame of the row
// is one request of about 40 KB and nothing is waited for, which costs the program and the server
// less at every speed. No effect on other platforms.
void preferFramesOverTheConnection()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

namespace {

QtMessageHandler previousHandler = nullptr;
const char *programName = "vantrel";
// A message's context, copied: Qt's own lives only for the call that reports it.
struct HeldMessage
{
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};
QList<HeldMessage> &heldMessages()
{
    static QList<HeldMessage> held;
    return held;
}

QString platformTried()
{
    // Qt names the plugin it could not start in one of the lines before its last.
    const QString marker = QStringLiteral("platform plugin \"");
    for (const HeldMessage &message : std::as_const(heldMessages())) {
        const qsizetype at = message.text.indexOf(marker);
        if (at >= 0) {
            const qsizetype from = at + marker.size();
            return message.text.mid(from, message.text.indexOf(u'"', from) - from);
        }
    }
    return qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default"));
}

QString displayState(const char *variable)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QStringLiteral("%1 is not set").arg(QLatin1String(variable))
                           : QStringLiteral("%1 is \"%2\"").arg(QLatin1String(variable), value);
}

void holdOrExplain(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    heldMessages().append({type, context.file, context.line, context.function, context.category, text});
    if (type != QtFatalMsg)
        return;
    const QString line =
        QStringLiteral("%1: cannot open a window: the \"%2\" platform could not start (%3, %4); run it on a "
                       "desktop, or under a virtual display: xvfb-run -a %1 ...\n")
            .arg(QLatin1String(programName), platformTried(), displayState("DISPLAY"),
                 displayState("WAYLAND_DISPLAY"));
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Nothing of the half-made application is worth tearing down.
    std::_Exit(1);
}

} // namespace

void explainPlatformFailure(const char *program)
{
    programName = program;
    previousHandler = qInstallMessageHandler(holdOrExplain);
}

void platformOpened()
{
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage &held : std::as_const(heldMessages())) {
        const QMessageLogContext context(held.file.constData(), held.line, held.function.constData(),
                                         held.category.constData());
        qt_message_output(held.type, context, held.text);
    }
    heldMessages().clear();
}

void setUpApplication()
{
    QGuiApplication::setApplicationName(QStringLiteral("Vantrel"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    // The menu entry's name (share/applications), by which Wayland and the desktops find its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.vantrel.Vantrel"));
    // The sizes window lists and switchers draw a window's own icon at. Every size given is decoded
    // and sent to the X server as the window is shown; the large ones (a quarter of a megabyte at
    // 256) come from the menu entry's installed icon instead. Named as PNG, so that finding out
    // what the files are does not load every image format plugin.
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        QImageReader reader(QStringLiteral(":/icons/vantrel-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    QGuiApplication::setWindowIcon(icon);
    installTranslations(QLocale());
}

QList<QTranslator *> installTranslations(const QLocale &locale)
{
    QList<QTranslator *> installed;
    const std::pair<QString, QString> catalogues[] = {
        {QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)},
        {QStringLiteral("vantrel"), QStringLiteral(":/i18n")},
    };
    for (const auto &[name, folder] : catalogues) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, name, QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator))
            installed.append(translator);
        else
            delete translator;
    }
    return installed;
}
