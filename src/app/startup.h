// SPDX-License-Identifier: MIT
#pragma once

// The program's start-up before its main window, shared with the benchmark's copy of that window
// so that both start the same way.

#include <QList>

class QLocale;
class QTranslator;

// Asks for a platform that lets the window be placed, where the user has not chosen one. Must run
// before the QApplication is constructed, with the same arguments.
void preferPositionableWindows(int argc, char **argv);

// Where the window is to be placed on a Wayland session, whose own platform cannot place it: asks
// for the X server beside it (XWayland) where DISPLAY names one, also when the user chose Wayland.
// Must run before the QApplication is constructed, with the same arguments, which it may change.
void placeThroughXWayland(int argc, char **argv);
// Once the QApplication stands, for a window to be placed: nothing where it can be; on a Wayland
// session through XWayland, the line that says so; where it cannot be, the line that refuses it
// (option names the option that asks), and false.
bool placementHolds(const QString &option, QString *line);

// Has the X11 platform send each frame to the X server over the connection rather than through
// shared memory, where the user has not chosen. Must run before the QApplication is constructed.
void preferFramesOverTheConnection();

// Until the QApplication stands: when Qt can open no platform (no display, say), it prints several
// lines of its own and aborts; the program says so in one line instead, names the platform it
// tried and how to run without a desktop, and exits 1. Qt's other messages meanwhile are held, and
// told once the window's platform is open.
void explainPlatformFailure(const char *program);
void platformOpened();

// The application's name, version, window icon and translations; once the QApplication exists.
void setUpApplication();

// Installs the translations for locale that exist: Qt's own (the file dialog, the message box's
// buttons) and the window's, and answers them. A language without them, English among them, keeps
// the source texts.
QList<QTranslator *> installTranslations(const QLocale &locale);
