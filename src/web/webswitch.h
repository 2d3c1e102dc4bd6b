// SPDX-License-Identifier: MIT
#pragma once

#include "remote/remotecontrol.h"
#include "web/webserver.h"

#include <QObject>

#include <functional>
#include <memory>

namespace Web {

// The banner's web server as its remote control and its command line switch it: made when it is
// switched on, with the token kept in the user's folder, and gone when it is switched off.
class Switch : public QObject, public Remote::WebSwitch
{
    Q_OBJECT

public:
    Switch(Remote::Control &control, RunController &run, RowTap &tap, QString instance,
           QObject *parent = nullptr);
    ~Switch() override;

    void setAllowPaths(bool allow) { m_allowPaths = allow; }
    // The next start makes a new token, which pages opened with the old one then need.
    void renewToken() { m_renew = true; }
    void setTokenPath(const QString &path) { m_tokenPath = path; }

    std::optional<Remote::WebPlace> place() const override;
    std::optional<Remote::Failure> turn(bool on, const QString &listen) override;

    Server *server() const { return m_server.get(); }

Q_SIGNALS:
    // The server serves at url (with its token): a line on the terminal says so. note: why an
    // old token file was replaced, where it was.
    void serving(const QString &url, const QString &note);

private:
    void stop();

    Remote::Control &m_control;
    RunController &m_run;
    RowTap &m_tap;
    QString m_tokenPath;
    bool m_allowPaths = false;
    bool m_renew = false;
    Listen m_last{QHostAddress(QHostAddress::LocalHost), DefaultPort};
    std::unique_ptr<Server> m_server;
};

} // namespace Web
