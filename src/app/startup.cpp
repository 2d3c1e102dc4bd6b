// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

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
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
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
