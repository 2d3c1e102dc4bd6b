// SPDX-License-Identifier: MIT
#pragma once

#include "cli/standardoptions.h"
#include "remote/instance.h"
#include "remote/protocol.h"

#include <QString>
#include <QStringList>

// What vantrel-ctl was asked to send, or what it answers at once instead.
struct CtlCommand : Cli::Answer
{
    bool send = false;    // talk to a banner: request, or list
    bool list = false;    // ask every banner of this user for its status instead
    bool ledTest = false; // send the test pattern to the sign at ledTestUrl instead
    QString ledTestUrl;
    QString instance = QString::fromUtf16(Remote::DefaultInstance);
    Remote::Request request;
};

// Exit codes, for scripts.
enum CtlExit { Done = Cli::Done, Failed = Cli::Failed, Usage = Cli::Usage, NotRunning = Cli::NoBanner };

// Parses vantrel-ctl's arguments (the first is the program itself). Needs a QCoreApplication.
CtlCommand parseCtlCommand(const QStringList &arguments);
