// SPDX-License-Identifier: MIT
#pragma once

#include "remote/remotecontrol.h"
#include "remote/server.h"
#include "remote/window.h"
#include "run/runcontroller.h"
#include "support/fakerow.h"
#include "support/fixedclock.h"
#include "support/remoteclient.h"

#include <QString>
#include <QStringList>

// The sessions a banner holds open for a reply to come later. The banner's own count, not what has
// reached a client: a request that waits is in once its session counts here, and its reply has
// been written once it no longer does, whatever order two sockets deliver in.
qsizetype heldSessionCount(const Remote::Server &server);

// Stands in for a banner's window: remembers what it was asked to do.
class FakeWindow : public Remote::Window
{
public:
    void shrink() override
    {
        calls.append(QStringLiteral("shrink"));
        compact = true;
    }
    void restore() override
    {
        calls.append(QStringLiteral("restore"));
        compact = false;
    }
    void show() override { calls.append(QStringLiteral("show")); }
    void close() override { calls.append(QStringLiteral("close")); }
    bool isCompact() const override { return compact; }

    Place place() const override { return where; }
    void moveTo(const QPoint &topLeft) override
    {
        calls.append(QStringLiteral("move %1,%2").arg(topLeft.x()).arg(topLeft.y()));
        where.frame.moveTopLeft(topLeft);
    }
    QString placeAt(const QString &place, const QString &screen) override
    {
        calls.append(QStringLiteral("at %1 %2").arg(place, screen).trimmed());
        return problem;
    }
    void setOnTop(bool on) override
    {
        calls.append(on ? QStringLiteral("on-top on") : QStringLiteral("on-top off"));
        where.onTop = on;
    }
    QString dock(const QString &edge, const QString &along, const QString &screen) override
    {
        calls.append(QStringLiteral("dock %1 %2 %3").arg(edge, along, screen).simplified());
        return problem;
    }
    QString placementProblem() const override { return unplaceable; }

    void setRowFill(bool on) override
    {
        calls.append(on ? QStringLiteral("fill on") : QStringLiteral("fill off"));
    }
    // As a window does, through the run it shows.
    void setRowZoom(int zoom) override
    {
        calls.append(QStringLiteral("zoom %1").arg(zoom));
        if (run)
            run->setZoom(zoom);
    }

    QStringList calls;
    RunController *run = nullptr;
    bool compact = false;
    Place where{QRect(100, 200, 402, 275), QStringLiteral("FAKE-1"), false, {}};
    QString problem;     // what placeAt and dock answer
    QString unplaceable; // why it can be put nowhere, as on Wayland
};

// A banner's run with no window: a controller drawing into a fake row, with a fixed clock and a
// picture folder set, serving remote requests under a name of its own.
struct RemoteRun
{
    explicit RemoteRun(QString name = uniqueInstance(QStringLiteral("remote")));

    // The banner started and then left to the test's own ticks, so that a test decides when each
    // frame comes.
    void startHeld(const QString &text);

    FakeRow row;
    FixedClock clock;
    RunController run{row};
    FakeWindow window;
    QString instance;
    Remote::Server server;
    Remote::Control control{run, &window, instance};
};
