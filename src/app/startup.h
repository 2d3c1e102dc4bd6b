#pragma once

// The program's start-up before its main window, shared with the benchmark's copy of that window
// so that both start the same way.

// Asks for a platform that lets the window be placed, where the user has not chosen one. Must run
// before the QApplication is constructed, with the same arguments.
void preferPositionableWindows(int argc, char **argv);

// The application's name, version and window icon; once the QApplication exists.
void setUpApplication();
