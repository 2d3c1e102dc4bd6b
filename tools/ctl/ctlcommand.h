// SPDX-License-Identifier: MIT
#pragma once

#include "remote/instance.h"
#include "remote/protocol.h"

#include <QString>
#include <QStringList>

// What vantrel-ctl was asked to send, or why it must exit at once.
struct CtlCommand
{
    bool send = false; // talk to a banner: request, or list
    bool list = false; // ask every banner of this user for its status instead
    QString instance = QString::fromUtf16(Remote::DefaultInstance);
    Remote::Request request;
    int exitCode = 0;
    QString output; // standard output (help, version)
    QString error;  // one line for standard error
};

// Exit codes, for scripts.
enum CtlExit { Done = 0, Failed = 1, Usage = 2, NotRunning = 3 };

// Parses vantrel-ctl's arguments (the first is the program itself). Needs a QCoreApplication.
CtlCommand parseCtlCommand(const QStringList &arguments);
