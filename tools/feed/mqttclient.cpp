// SPDX-License-Identifier: MIT
#include "feed/mqttclient.h"

#include "feed/plainfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <mutex>
#include <thread>

namespace Feed {

namespace {

// Keeps a connection to one MQTT broker on a thread of its own and reports to the client's thread
// by queued calls. start prepares a Connection and launches run, which connects, loops until the
// connection ends, waits and tries again. libmosquitto hands the Connection to the static
// callbacks, and these post what happened to the client. The Connection is held by shared_ptr on
// both sides, so a thread still blocked in a connect can outlive the client. One mutex guards the
// way back to the client, the other keeps publish and stop off the library while it connects.
constexpr int KeepAliveSeconds = 60;

// libmosquitto, and the OpenSSL it brings, are loaded only by a feeder that speaks MQTT: one that
// reads web feeds alone stays as small as Qt's network module makes it.
struct Mosquitto
{
    // decltype takes each type from mosquitto.h without using the function, so the program needs
    // no link to the library.
    decltype(&mosquitto_lib_init) f_lib_init = nullptr;
    decltype(&mosquitto_new) f_new = nullptr;
    decltype(&mosquitto_destroy) f_destroy = nullptr;
    decltype(&mosquitto_connect_callback_set) f_connect_callback_set = nullptr;
    decltype(&mosquitto_disconnect_callback_set) f_disconnect_callback_set = nullptr;
    decltype(&mosquitto_message_callback_set) f_message_callback_set = nullptr;
    decltype(&mosquitto_log_callback_set) f_log_callback_set = nullptr;
    decltype(&mosquitto_username_pw_set) f_username_pw_set = nullptr;
    decltype(&mosquitto_int_option) f_int_option = nullptr;
    decltype(&mosquitto_tls_set) f_tls_set = nullptr;
    decltype(&mosquitto_tls_insecure_set) f_tls_insecure_set = nullptr;
    decltype(&mosquitto_will_set) f_will_set = nullptr;
    decltype(&mosquitto_connect_bind_v5) f_connect_bind_v5 = nullptr;
    decltype(&mosquitto_loop) f_loop = nullptr;
    decltype(&mosquitto_property_add_int32) f_property_add_int32 = nullptr;
    decltype(&mosquitto_property_free_all) f_property_free_all = nullptr;
    decltype(&mosquitto_reason_string) f_reason_string = nullptr;
    decltype(&mosquitto_publish) f_publish = nullptr;
    decltype(&mosquitto_disconnect) f_disconnect = nullptr;
    decltype(&mosquitto_subscribe) f_subscribe = nullptr;
    decltype(&mosquitto_strerror) f_strerror = nullptr;
    decltype(&mosquitto_connack_string) f_connack_string = nullptr;
    QString problem; // why it could not be loaded
};

// Stores what the library exports under this name, or null, and says which it was. The cast trusts
// that the pointer's declared type and the name belong together, so each pair must match.
template<typename Function>
bool resolve(QLibrary &library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

// Loads the library at the first call and keeps the outcome, good or bad, for the whole run; a
// failed load is not tried again. C++ lets only one thread run the initialiser, so client and
// connection threads may both call this. Callers must look at problem before using a pointer, as
// start does.
const Mosquitto &mosquittoApi()
{
    static const Mosquitto api = [] {
        Mosquitto loaded;
        // Destroying a QLibrary does not unload what it loaded, so the pointers stay good after
        // this local is gone.
        QLibrary library(QStringLiteral("mosquitto"), 1);
        if (!library.load()) {
            loaded.problem = QStringLiteral("cannot load libmosquitto: %1").arg(library.errorString());
            return loaded;
        }
        // The chain stops at the first missing name and leaves the later pointers null, which is
        // why an incomplete library is refused as a whole.
        const bool complete =
            resolve(library, "mosquitto_lib_init", loaded.f_lib_init) &&
            resolve(library, "mosquitto_new", loaded.f_new) &&
            resolve(library, "mosquitto_destroy", loaded.f_destroy) &&
            resolve(library, "mosquitto_connect_callback_set", loaded.f_connect_callback_set) &&
            resolve(library, "mosquitto_disconnect_callback_set", loaded.f_disconnect_callback_set) &&
            resolve(library, "mosquitto_message_callback_set", loaded.f_message_callback_set) &&
            resolve(library, "mosquitto_log_callback_set", loaded.f_log_callback_set) &&
            resolve(library, "mosquitto_username_pw_set", loaded.f_username_pw_set) &&
            resolve(library, "mosquitto_int_option", loaded.f_int_option) &&
            resolve(library, "mosquitto_tls_set", loaded.f_tls_set) &&
            resolve(library, "mosquitto_tls_insecure_set", loaded.f_tls_insecure_set) &&
            resolve(library, "mosquitto_will_set", loaded.f_will_set) &&
            resolve(library, "mosquitto_connect_bind_v5", loaded.f_connect_bind_v5) &&
            resolve(library, "mosquitto_loop", loaded.f_loop) &&
            resolve(library, "mosquitto_property_add_int32", loaded.f_property_add_int32) &&
            resolve(library, "mosquitto_property_free_all", loaded.f_property_free_all) &&
            resolve(library, "mosquitto_reason_string", loaded.f_reason_string) &&
            resolve(library, "mosquitto_publish", loaded.f_publish) &&
            resolve(library, "mosquitto_disconnect", loaded.f_disconnect) &&
            resolve(library, "mosquitto_subscribe", loaded.f_subscribe) &&
            resolve(library, "mosquitto_strerror", loaded.f_strerror) &&
            resolve(library, "mosquitto_connack_string", loaded.f_connack_string);
        if (!complete)
            loaded.problem = QStringLiteral("libmosquitto lacks a function this program needs");
        else
            loaded.f_lib_init();
        return loaded;
    }();
    return api;
}

QString mosquittoError(int rc)
{
    return QString::fromUtf8(mosquittoApi().f_strerror(rc));
}

} // namespace

// The address's user goes before the environment's, and a password file before the environment's
// password. A file that cannot be read is an error, with no fallback to the environment.
std::optional<MqttCredentials> mqttCredentials(const MqttAddress &address, const QString &passwordFile,
                                               QString *error)
{
    MqttCredentials credentials;
    credentials.user = address.user.isEmpty() ? qEnvironmentVariable("VANTREL_MQTT_USER") : address.user;
    if (!passwordFile.isEmpty()) {
        const PlainFile file = readPlainFile(passwordFile, 64 * 1024);
        if (file.status != PlainFile::Status::Read) {
            *error = QStringLiteral("cannot read the password file %1: %2")
                         .arg(passwordFile, file.status == PlainFile::Status::Failed
                                                ? file.error
                                                : QStringLiteral("not a plain file"));
            return std::nullopt;
        }
        // Only the first line counts, cut to 4095 bytes: "secret\r\nmore" gives "secret". Other
        // blanks are kept, since they may belong to the password.
        QByteArray line = file.bytes.left(4095);
        if (const qsizetype end = line.indexOf('\n'); end >= 0)
            line.truncate(end);
        while (line.endsWith('\r'))
            line.chop(1);
        credentials.password = QString::fromUtf8(line);
    } else {
        credentials.password = qEnvironmentVariable("VANTREL_MQTT_PASSWORD");
    }
    return credentials;
}

// What the client and its thread share; it lives as long as either needs it.
struct MqttClient::Connection
{
    // Runs in whichever thread lets go last: the client's, or the connection's own if it was
    // detached.
    ~Connection()
    {
        if (mosq)
            mosquittoApi().f_destroy(mosq);
        if (properties)
            mosquittoApi().f_property_free_all(&properties);
    }

    // Runs what on the client's thread, unless the client has gone.
    template<typename What>
    void post(What what)
    {
        // Held over both the check and the queueing, so the destructor cannot clear client between
        // them. Calls already queued when the client is destroyed are dropped by Qt.
        const std::lock_guard lock(mutex);
        if (client)
            QMetaObject::invokeMethod(
                client, [c = client, what] { what(c); }, Qt::QueuedConnection);
    }

    std::mutex mutex;             // guards client and failure
    MqttClient *client = nullptr; // null once it has gone
    QString failure;              // the first error the library logged in this try
    std::atomic<bool> stopping{false};
    std::atomic<bool> connected{false}; // this try got through
    std::atomic<bool> refused{false};   // this try was refused in the broker's answer, and said why
    // Starts at MQTT 5 and falls to 3.1.1 at most once; later tries stay with the lower one.
    std::atomic<int> protocol{MQTT_PROTOCOL_V5};
    // Set as the last act of run. stop waits on its future, which can be taken only once for each
    // Connection.
    std::promise<void> finished;
    mosquitto *mosq = nullptr;
    // Owned here and freed in the destructor; stays null when no maximum packet size is set.
    mosquitto_property *properties = nullptr;
    QByteArray host;
    int port = 0;
    QList<QByteArray> subscriptions;

    // libmosquitto makes its wake-up pipe anew in a connect: nothing else may touch it then. What
    // is published meanwhile waits here, in order.
    struct Publication
    {
        QByteArray topic;
        QByteArray payload;
        bool retain = false;
    };
    std::mutex publishing; // guards connecting and waiting
    bool connecting = false;
    QList<Publication> waiting;
};

MqttClient::MqttClient(MqttAddress address, MqttCredentials credentials, QString caFile, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_credentials(std::move(credentials))
    , m_caFile(std::move(caFile))
{}

MqttClient::~MqttClient()
{
    // stop comes first, while the object is whole. If it had to detach the thread, clearing client
    // afterwards turns that thread's later posts into nothing.
    stop();
    if (m_connection) {
        const std::lock_guard lock(m_connection->mutex);
        m_connection->client = nullptr;
    }
}

QString MqttClient::name() const
{
    return QStringLiteral("%1://%2:%3")
        .arg(m_address.tls ? u"mqtts" : u"mqtt", m_address.host)
        .arg(m_address.port);
}

// Returns false with a reason in error when the client cannot be set up; a broker out of reach is
// no such case and shows later through connectionLost. A running client must be stopped before
// another start, since assigning over a joinable std::thread ends the program.
bool MqttClient::start(QString *error)
{
    const Mosquitto &api = mosquittoApi();
    if (!api.problem.isEmpty()) {
        *error = api.problem;
        return false;
    }
    auto connection = std::make_shared<Connection>();
    connection->client = this;
    connection->host = m_address.host.toUtf8();
    connection->port = m_address.port;
    // The connection's thread reads this copy and never m_subscriptions, which belongs to the
    // client's thread.
    for (const QString &topic : std::as_const(m_subscriptions))
        connection->subscriptions.append(topic.toUtf8());
    // No client id and a clean session: the broker keeps nothing between connections, so onConnect
    // must subscribe anew each time. The raw pointer is what the callbacks get back; it stays good
    // because run holds a share of the Connection.
    connection->mosq = api.f_new(nullptr, true, connection.get());
    if (!connection->mosq) {
        *error = QStringLiteral("cannot make an MQTT client");
        return false;
    }
    mosquitto *mosq = connection->mosq;
    api.f_connect_callback_set(mosq, &MqttClient::onConnect);
    api.f_disconnect_callback_set(mosq, &MqttClient::onDisconnect);
    api.f_message_callback_set(mosq, &MqttClient::onMessage);
    api.f_log_callback_set(mosq, &MqttClient::onLog);
    // From here the first error sticks: each later step runs only while rc is still success, and
    // one check at the end reports it.
    int rc = MOSQ_ERR_SUCCESS;
    // Without a user nothing is set, so a password alone is not used. An empty password is passed
    // as null, which means none.
    if (!m_credentials.user.isEmpty()) {
        const QByteArray user = m_credentials.user.toUtf8(), password = m_credentials.password.toUtf8();
        rc = api.f_username_pw_set(mosq, user.constData(),
                                   m_credentials.password.isEmpty() ? nullptr : password.constData());
    }
    if (rc == MOSQ_ERR_SUCCESS && m_address.tls) {
        // The broker's certificate and its name are always checked.
        if (m_caFile.isEmpty()) {
            rc = api.f_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray ca = QFile::encodeName(m_caFile);
            rc = api.f_tls_set(mosq, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        if (rc == MOSQ_ERR_SUCCESS)
            rc = api.f_tls_insecure_set(mosq, false);
    }
    // The will is set before connecting because it travels in the CONNECT packet; it goes out with
    // QoS 1 and retained.
    if (rc == MOSQ_ERR_SUCCESS && m_will) {
        const QByteArray topic = m_will->topic.toUtf8();
        rc = api.f_will_set(mosq, topic.constData(), int(m_will->payload.size()), m_will->payload.constData(),
                            1, true);
    }
    if (rc == MOSQ_ERR_SUCCESS && m_maximumPacket > 0)
        rc =
            api.f_property_add_int32(&connection->properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, m_maximumPacket);
    // Returning here drops the only share of the new Connection, whose destructor frees the
    // library's client and the properties.
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("%1: %2").arg(name(), mosquittoError(rc));
        return false;
    }
    m_connection = connection;
    m_thread = std::thread(&MqttClient::run, std::move(connection));
    return true;
}

// The thread's body: one turn of the outer loop is one try, from connect to loss. It takes its own
// share of the Connection and reaches the client only through post.
void MqttClient::run(std::shared_ptr<Connection> connection)
{
    Connection &c = *connection;
    const Mosquitto &api = mosquittoApi();
    int delaySeconds = 1;
    while (!c.stopping) {
        {
            const std::lock_guard lock(c.mutex);
            c.failure.clear();
        }
        c.refused = false;
        // Remembered for this try, because onConnect may lower c.protocol during the loop; the
        // comparison further down notices that.
        const int protocol = c.protocol;
        api.f_int_option(c.mosq, MOSQ_OPT_PROTOCOL_VERSION, protocol);
        {
            const std::lock_guard lock(c.publishing);
            c.connecting = true;
        }
        // Blocking, in this thread: only here can libmosquitto send properties with CONNECT.
        int rc = api.f_connect_bind_v5(c.mosq, c.host.constData(), c.port, KeepAliveSeconds, nullptr,
                                       protocol == MQTT_PROTOCOL_V5 ? c.properties : nullptr);
        {
            // The flag is cleared and the queue sent under one lock, so a publish from the
            // client's thread cannot overtake older messages waiting here.
            const std::lock_guard lock(c.publishing);
            c.connecting = false;
            for (const Connection::Publication &p : std::as_const(c.waiting))
                api.f_publish(c.mosq, nullptr, p.topic.constData(), int(p.payload.size()),
                              p.payload.constData(), 1, p.retain);
            c.waiting.clear();
        }
        if (rc == MOSQ_ERR_SUCCESS) {
            // Each f_loop call waits a second at most, so a stop that came during the connect is
            // noticed soon after it.
            bool disconnecting = false;
            // Until the connection ends; a stop disconnects once what was published has gone.
            while ((rc = api.f_loop(c.mosq, 1000, 1)) == MOSQ_ERR_SUCCESS) {
                if (c.stopping && !std::exchange(disconnecting, true))
                    api.f_disconnect(c.mosq);
            }
        }
        if (c.stopping)
            break;
        if (c.protocol != protocol)
            continue; // at once, in the protocol the broker speaks
        // True only if this try got through; onDisconnect has then reported the loss, and the
        // waits start again from a second. The exchange also resets the flag for the next try.
        if (c.connected.exchange(false)) {
            delaySeconds = 1; // the loss has been said
        } else if (!c.refused) {
            // Reached when the broker gave no refusal of its own. The library's first logged error
            // is preferred, as it tells more than the return code.
            QString reason;
            {
                const std::lock_guard lock(c.mutex);
                reason = c.failure;
            }
            if (reason.isEmpty())
                reason =
                    rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno)) : mosquittoError(rc);
            c.post([reason](MqttClient *client) { client->tryFailed(reason); });
        }
        // Slept in steps of 50 ms, 20 to the second, so that a stop is noticed quickly even in a
        // long wait.
        for (int waited = 0; waited < delaySeconds * 20 && !c.stopping; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Tries that keep failing wait 1, 2, 4, 8, 16 and then 30 seconds.
        delaySeconds = std::min(delaySeconds * 2, 30);
    }
    c.finished.set_value();
}

void MqttClient::tryFailed(const QString &reason)
{
    // Once a reason, not at every try.
    if (reason == m_lastFailure)
        return;
    m_lastFailure = reason;
    Q_EMIT connectionLost(reason);
}

void MqttClient::publish(const QString &topic, const QByteArray &payload, bool retain)
{
    // Before the first start there is nothing to send through, and the message is dropped.
    if (!m_connection)
        return;
    const QByteArray t = topic.toUtf8();
    // Held through the library's call too: run needs this lock to set connecting, so no connect
    // can begin in the middle of a publish.
    const std::lock_guard lock(m_connection->publishing);
    if (m_connection->connecting)
        m_connection->waiting.append({t, payload, retain});
    else
        mosquittoApi().f_publish(m_connection->mosq, nullptr, t.constData(), int(payload.size()),
                                 payload.constData(), 1, retain);
}

void MqttClient::stop()
{
    // Makes a second stop, or one without a start, do nothing.
    if (!m_thread.joinable())
        return;
    // Set before connecting is looked at. Either this call sees the connect is over and
    // disconnects, or run comes out of it later and finds stopping set; in the other order a stop
    // could slip between the two.
    m_connection->stopping = true;
    {
        // Should it be connecting, it disconnects itself once through.
        const std::lock_guard lock(m_connection->publishing);
        if (!m_connection->connecting)
            mosquittoApi().f_disconnect(m_connection->mosq);
    }
    // A try to connect blocks in the system's connect for as long as it takes; the client does not
    // wait for more than a moment, and the thread ends on its own.
    if (m_connection->finished.get_future().wait_for(std::chrono::seconds(2)) == std::future_status::ready)
        m_thread.join();
    else
        m_thread.detach();
    m_connected = false;
}

void MqttClient::onConnect(mosquitto *mosq, void *connection, int rc)
{
    auto &c = *static_cast<Connection *>(connection);
    // 1 is how MQTT 3.1.1 refuses a protocol version, the other constant how MQTT 5 does. At the
    // first such answer the protocol is lowered and nothing is reported; under 3.1.1 the same
    // answer falls through and is told as a failure.
    if (rc == 1 || rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION) {
        if (c.protocol == MQTT_PROTOCOL_V5) {
            c.protocol = MQTT_PROTOCOL_V311;
            c.refused = true;
            return;
        }
    }
    if (rc != 0) {
        // MQTT 5 names its refusals otherwise; these are said as 3.1.1 says them.
        const int v3 = rc == MQTT_RC_BAD_USERNAME_OR_PASSWORD ? 4 : rc == MQTT_RC_NOT_AUTHORIZED ? 5 : rc;
        const QString reason = QString::fromUtf8(v3 >= 128 ? mosquittoApi().f_reason_string(v3)
                                                           : mosquittoApi().f_connack_string(v3));
        // Tells run that the reason is already on its way, so it does not post a second, vaguer
        // one.
        c.refused = true;
        c.post([reason](MqttClient *client) { client->tryFailed(reason); });
        return;
    }
    // Subscriptions are renewed here, in the connection's thread, before any message can be missed.
    for (const QByteArray &topic : std::as_const(c.subscriptions))
        mosquittoApi().f_subscribe(mosq, nullptr, topic.constData(), 1);
    c.connected = true;
    c.post([](MqttClient *client) {
        client->m_connected = true;
        // Forgotten once connected, so the same failure is reported again if it comes back later.
        client->m_lastFailure.clear();
        Q_EMIT client->connected();
    });
}

void MqttClient::onDisconnect(mosquitto *, void *connection, int rc)
{
    auto &c = *static_cast<Connection *>(connection);
    // rc is 0 when this side asked to disconnect. Without connected the try never got through, and
    // run or onConnect reports it.
    if (rc == 0 || !c.connected)
        return;
    c.post([](MqttClient *client) {
        // A loss is told only if the client had been marked connected, and only once, as the
        // exchange clears the mark.
        const bool was = std::exchange(client->m_connected, false);
        if (was)
            client->tryFailed(QStringLiteral("the connection was lost"));
    });
}

void MqttClient::onMessage(mosquitto *, void *connection, const mosquitto_message *message)
{
    auto &c = *static_cast<Connection *>(connection);
    const QString topic = QString::fromUtf8(message->topic);
    // Topic and payload are copied, because the library frees the message when this callback
    // returns, before the queued call runs.
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    c.post([topic, payload](MqttClient *client) { Q_EMIT client->message(topic, payload); });
}

void MqttClient::onLog(mosquitto *, void *connection, int level, const char *text)
{
    if (level != MOSQ_LOG_ERR)
        return;
    auto &c = *static_cast<Connection *>(connection);
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed": the last part says
    // it, and the first such line of a try says why it failed.
    QString line = QString::fromUtf8(text);
    if (line.startsWith(u"OpenSSL Error"))
        line = QStringLiteral("TLS: ") + line.section(u':', -1).trimmed();
    else if (line.startsWith(u"Error: "))
        line = line.mid(7);
    // "Error: host name verification failed." has lost its prefix by now; it gains "TLS: " here
    // and loses its full stop below, giving "TLS: host name verification failed".
    if (line.contains(u"host name verification"))
        line = QStringLiteral("TLS: ") + line;
    if (line.endsWith(u'.'))
        line.chop(1);
    // The library may log from inside any call to it, so none may be made with this mutex held: it
    // is not recursive, and the thread would wait for itself.
    const std::lock_guard lock(c.mutex);
    if (c.failure.isEmpty())
        c.failure = line;
}

} // namespace Feed
