// SPDX-License-Identifier: MIT
#include "web/webswitch.h"

#include "web/token.h"

namespace Web {

Switch::Switch(Remote::Control &control, RunController &run, RowTap &tap, QString instance, QObject *parent)
    : QObject(parent)
    , m_control(control)
    , m_run(run)
    , m_tap(tap)
    , m_tokenPath(tokenPath(instance))
{
    // The control must outlive this object: the destructor calls it again to take the pointer
    // back.
    m_control.setWeb(this);
}

Switch::~Switch()
{
    m_control.setWeb(nullptr);
    m_server.reset();
}

void Switch::stop()
{
    // Later: the request that stops it may be one of its own, still being answered.
    if (m_server) {
        m_server->close();
        // release() empties m_server at once, so place() reports no server while the old object
        // waits for the event loop to delete it.
        m_server.release()->deleteLater();
    }
}

std::optional<Remote::WebPlace> Switch::place() const
{
    if (!m_server)
        return std::nullopt;
    return Remote::WebPlace{
        .url = m_server->url(), .clients = m_server->clients(), .allowPaths = m_allowPaths};
}

std::optional<Remote::Failure> Switch::turn(bool on, const QString &listen)
{
    using Kind = Remote::Failure::Kind;
    if (!on) {
        stop();
        return std::nullopt;
    }
    // An empty listen means the address and port last served, or the default ones before the first
    // start.
    Listen where = m_last;
    if (!listen.isEmpty()) {
        std::variant<Listen, QString> parsed = parseListen(listen);
        if (const QString *mistake = std::get_if<QString>(&parsed))
            return Remote::Failure{Kind::Request, *mistake};
        where = std::get<Listen>(parsed);
    }
    // Port 0 accepts whatever port is in use at that address. Returning here leaves a pending
    // renewToken() for the next start.
    if (m_server && m_server->listening().address == where.address &&
        (where.port == 0 || m_server->listening().port == where.port))
        return std::nullopt;
    // The exchange clears the request as it is read, so one renewToken() renews one time. A
    // failure here leaves the running server alone.
    const std::variant<StoredToken, QString> token = loadToken(m_tokenPath, std::exchange(m_renew, false));
    if (const QString *problem = std::get_if<QString>(&token))
        return Remote::Failure{Kind::Other, QStringLiteral("no token for the web server: ") + *problem};
    const StoredToken &stored = std::get<StoredToken>(token);
    auto server = std::make_unique<Server>(m_control, m_run, m_tap, stored.token);
    server->setAllowPaths(m_allowPaths);
    // The old server gives up its port before the new one asks for it.
    stop();
    QString error;
    if (!server->listen(where, &error))
        return Remote::Failure{Kind::Other, error};
    // The port is read back from the server: after a request for port 0, the next start without an
    // address asks for the port really given.
    m_last = {where.address, server->listening().port};
    m_server = std::move(server);
    Q_EMIT serving(m_server->urlWithToken(), stored.replaced);
    return std::nullopt;
}

} // namespace Web
