// SPDX-License-Identifier: MIT
#include "support/remoterun.h"

#include <QTest>

#include <algorithm>

RemoteRun::RemoteRun(QString name)
    : instance(std::move(name))
{
    window.run = &run;
    run.setClock(clock.clock());
    // Real files are read only for the text; the fake row takes any glyph path.
    run.setPictureFolder(QStringLiteral("/glyphs/"));
    if (server.listen(instance) != Remote::Server::Listen::Listening)
        qFatal("cannot listen as %s", qPrintable(instance));
    control.serve(server);
}

void RemoteRun::startHeld(const QString &text)
{
    run.setTypedText(text);
    QVERIFY(run.start());
    run.timer()->stop();
}

qsizetype heldSessionCount(const Remote::Server &server)
{
    const QList<Remote::Session *> sessions = server.findChildren<Remote::Session *>();
    return std::count_if(sessions.cbegin(), sessions.cend(),
                         [](const Remote::Session *s) { return s->isHeld(); });
}
