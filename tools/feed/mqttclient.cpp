// SPDX-License-Identifier: MIT
#include "feed/mqttclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

#include <mosquitto.h>
#include <mutex>

namespace Feed {

namespace {

// Runs an MQTT connection on libmosquitto's thread and passes what happens there to the client's
// own thread as Qt signals. The library is loaded at run time into one table of function pointers
// that all clients share. start() sets callbacks, login, TLS and will before it connects and
// starts the loop; from then on the static callbacks run in the library's thread, with the client
// as their user pointer, and post queued calls rather than touch m_connected themselves.
// Subscriptions must be complete before start(), since the loop's thread reads that list without a
// lock.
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
    decltype(&mosquitto_reconnect_delay_set) f_reconnect_delay_set = nullptr;
    decltype(&mosquitto_username_pw_set) f_username_pw_set = nullptr;
    decltype(&mosquitto_int_option) f_int_option = nullptr;
    decltype(&mosquitto_tls_set) f_tls_set = nullptr;
    decltype(&mosquitto_tls_insecure_set) f_tls_insecure_set = nullptr;
    decltype(&mosquitto_will_set) f_will_set = nullptr;
    decltype(&mosquitto_connect_async) f_connect_async = nullptr;
    decltype(&mosquitto_loop_start) f_loop_start = nullptr;
    decltype(&mosquitto_loop_stop) f_loop_stop = nullptr;
    decltype(&mosquitto_publish) f_publish = nullptr;
    decltype(&mosquitto_disconnect) f_disconnect = nullptr;
    decltype(&mosquitto_subscribe) f_subscribe = nullptr;
    decltype(&mosquitto_strerror) f_strerror = nullptr;
    decltype(&mosquitto_connack_string) f_connack_string = nullptr;
    QString problem; // why it could not be loaded
};

// Looks up one symbol and stores it with the type of the field it is given; false when the library
// has no such symbol.
template<typename Function>
bool resolve(QLibrary &library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

const Mosquitto &mosquittoApi()
{
    // A static local is initialised once, even when several threads arrive together; later calls,
    // those from the callbacks included, only read the table.
    static const Mosquitto api = [] {
        Mosquitto loaded;
        // Asks for major version 1, the one whose functions the header describes. QLibrary does
        // not unload when it is destroyed, so the pointers stay good after this object is gone.
        QLibrary library(QStringLiteral("mosquitto"), 1);
        if (!library.load()) {
            loaded.problem = QStringLiteral("cannot load libmosquitto: %1").arg(library.errorString());
            return loaded;
        }
        // The chain stops at the first symbol that is missing and leaves the later pointers null;
        // problem is then set, and start() goes no further.
        const bool complete =
            resolve(library, "mosquitto_lib_init", loaded.f_lib_init) &&
            resolve(library, "mosquitto_new", loaded.f_new) &&
            resolve(library, "mosquitto_destroy", loaded.f_destroy) &&
            resolve(library, "mosquitto_connect_callback_set", loaded.f_connect_callback_set) &&
            resolve(library, "mosquitto_disconnect_callback_set", loaded.f_disconnect_callback_set) &&
            resolve(library, "mosquitto_message_callback_set", loaded.f_message_callback_set) &&
            resolve(library, "mosquitto_reconnect_delay_set", loaded.f_reconnect_delay_set) &&
            resolve(library, "mosquitto_username_pw_set", loaded.f_username_pw_set) &&
            resolve(library, "mosquitto_int_option", loaded.f_int_option) &&
            resolve(library, "mosquitto_tls_set", loaded.f_tls_set) &&
            resolve(library, "mosquitto_tls_insecure_set", loaded.f_tls_insecure_set) &&
            resolve(library, "mosquitto_will_set", loaded.f_will_set) &&
            resolve(library, "mosquitto_connect_async", loaded.f_connect_async) &&
            resolve(library, "mosquitto_loop_start", loaded.f_loop_start) &&
            resolve(library, "mosquitto_loop_stop", loaded.f_loop_stop) &&
            resolve(library, "mosquitto_publish", loaded.f_publish) &&
            resolve(library, "mosquitto_disconnect", loaded.f_disconnect) &&
            resolve(library, "mosquitto_subscribe", loaded.f_subscribe) &&
            resolve(library, "mosquitto_strerror", loaded.f_strerror) &&
            resolve(library, "mosquitto_connack_string", loaded.f_connack_string);
        // The library wants its init call before any other, and this is the one place that runs
        // once.
        if (!complete)
            loaded.problem = QStringLiteral("libmosquitto lacks a function this program needs");
        else
            loaded.f_lib_init();
        return loaded;
    }();
    return api;
}

// Only for use after a load that succeeded, as f_strerror is null otherwise.
QString mosquittoError(int rc)
{
    return QString::fromUtf8(mosquittoApi().f_strerror(rc));
}

} // namespace

// Once a password file is named it alone decides the password: an empty first line gives an empty
// password, not the one from the environment.
std::optional<MqttCredentials> mqttCredentials(const MqttAddress &address, const QString &passwordFile,
                                               QString *error)
{
    MqttCredentials credentials;
    credentials.user = address.user.isEmpty() ? qEnvironmentVariable("VANTREL_MQTT_USER") : address.user;
    if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error =
                QStringLiteral("cannot read the password file %1: %2").arg(passwordFile, file.errorString());
            return std::nullopt;
        }
        // The bound keeps a file without line breaks from being read whole. Line ends of either
        // style are then cut, so "abc \r\n" gives "abc " with its space, which may belong to the
        // password.
        QByteArray line = file.readLine(4096);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        credentials.password = QString::fromUtf8(line);
    } else {
        credentials.password = qEnvironmentVariable("VANTREL_MQTT_PASSWORD");
    }
    return credentials;
}

MqttClient::MqttClient(MqttAddress address, MqttCredentials credentials, QString caFile, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_credentials(std::move(credentials))
    , m_caFile(std::move(caFile))
{}

// The loop's thread has to end before the handle it works on is destroyed. When start() failed
// after making the handle, stop() does nothing and the handle is still freed here.
MqttClient::~MqttClient()
{
    stop();
    if (m_mosq)
        mosquittoApi().f_destroy(m_mosq);
}

// Built from scheme, host and port alone, so that error lines carry no user name.
QString MqttClient::name() const
{
    return QStringLiteral("%1://%2:%3")
        .arg(m_address.tls ? u"mqtts" : u"mqtt", m_address.host)
        .arg(m_address.port);
}

bool MqttClient::start(QString *error)
{
    const Mosquitto &api = mosquittoApi();
    if (!api.problem.isEmpty()) {
        *error = api.problem;
        return false;
    }
    // No client id and a clean session: the library makes up an id and the broker keeps no
    // subscriptions between connections, which is why onConnect() subscribes every time. The last
    // argument comes back to the callbacks as self.
    m_mosq = api.f_new(nullptr, true, this);
    if (!m_mosq) {
        *error = QStringLiteral("cannot make an MQTT client");
        return false;
    }
    mosquittoApi().f_connect_callback_set(m_mosq, &MqttClient::onConnect);
    mosquittoApi().f_disconnect_callback_set(m_mosq, &MqttClient::onDisconnect);
    mosquittoApi().f_message_callback_set(m_mosq, &MqttClient::onMessage);
    // The first retry waits 1 s; with exponential growth on, later ones wait longer, up to 30 s.
    mosquittoApi().f_reconnect_delay_set(m_mosq, 1, 30, true);
    int rc = MOSQ_ERR_SUCCESS;
    // A password without a user is not sent. An empty password goes as null, which logs in with a
    // user name and no password at all.
    if (!m_credentials.user.isEmpty()) {
        const QByteArray user = m_credentials.user.toUtf8(), password = m_credentials.password.toUtf8();
        rc = mosquittoApi().f_username_pw_set(
            m_mosq, user.constData(), m_credentials.password.isEmpty() ? nullptr : password.constData());
    }
    if (rc == MOSQ_ERR_SUCCESS && m_address.tls) {
        // The broker's certificate and its name are always checked.
        if (m_caFile.isEmpty()) {
            // Without a CA file the system's own certificates decide whom to trust; a file given
            // takes their place.
            rc = mosquittoApi().f_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray ca = QFile::encodeName(m_caFile);
            // The nulls leave out a CA folder, a client certificate, its key and a passphrase
            // callback.
            rc = mosquittoApi().f_tls_set(m_mosq, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquittoApi().f_tls_insecure_set(m_mosq, false);
    }
    // The will travels in the connect request, so it has to be set before connecting. The broker
    // publishes it, retained, when the connection ends without a proper disconnect.
    if (rc == MOSQ_ERR_SUCCESS && m_will) {
        const QByteArray topic = m_will->topic.toUtf8();
        rc = mosquittoApi().f_will_set(m_mosq, topic.constData(), int(m_will->payload.size()),
                                       m_will->payload.constData(), 1, true);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("%1: %2").arg(name(), mosquittoError(rc));
        return false;
    }
    // A broker that is not there yet is tried again by the loop; only a hopeless address is an error.
    const QByteArray host = m_address.host.toUtf8();
    rc = mosquittoApi().f_connect_async(m_mosq, host.constData(), m_address.port, KeepAliveSeconds);
    if (rc == MOSQ_ERR_INVAL || rc == MOSQ_ERR_EAI) {
        *error = QStringLiteral("%1: %2").arg(name(), mosquittoError(rc));
        return false;
    }
    // Other failures count as a loss while start() goes on, since the loop will try again. This
    // signal comes from inside start(), so listeners have to be connected before it is called.
    if (rc != MOSQ_ERR_SUCCESS)
        Q_EMIT connectionLost(mosquittoError(rc));
    // Callbacks may run in the other thread from here on. m_looping is set only when that thread
    // exists, so that stop() never waits for one that does not.
    rc = mosquittoApi().f_loop_start(m_mosq);
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("%1: %2").arg(name(), mosquittoError(rc));
        return false;
    }
    m_looping = true;
    return true;
}

// Before start() has made the handle a message is dropped, not kept for later. The payload goes
// with its length, so it may hold zero bytes.
void MqttClient::publish(const QString &topic, const QByteArray &payload, bool retain)
{
    if (!m_mosq)
        return;
    const QByteArray t = topic.toUtf8();
    mosquittoApi().f_publish(m_mosq, nullptr, t.constData(), int(payload.size()), payload.constData(), 1,
                             retain);
}

// The order matters: the disconnect is what lets the loop's thread finish, and f_loop_stop, told
// not to force, waits for it. A second call, such as the destructor's, returns at once because
// m_looping is already false.
void MqttClient::stop()
{
    if (!m_looping)
        return;
    m_looping = false;
    mosquittoApi().f_disconnect(m_mosq);
    mosquittoApi().f_loop_stop(m_mosq, false);
    // onDisconnect() ignores a disconnect that was asked for, so the flag is cleared here.
    m_connected = false;
}

void MqttClient::onConnect(mosquitto *mosq, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    // The broker answered but turned the connection down, over a wrong password for example.
    if (rc != 0) {
        const QString reason = QString::fromUtf8(mosquittoApi().f_connack_string(rc));
        // With client as the context, the call runs in its thread, and Qt drops it if the client
        // is destroyed first.
        QMetaObject::invokeMethod(
            client, [client, reason] { Q_EMIT client->connectionLost(reason); }, Qt::QueuedConnection);
        return;
    }
    // Subscriptions are renewed here, in the loop's thread, before any message can be missed.
    for (const QString &topic : std::as_const(client->m_subscriptions)) {
        const QByteArray t = topic.toUtf8();
        mosquittoApi().f_subscribe(mosq, nullptr, t.constData(), 1);
    }
    QMetaObject::invokeMethod(
        client,
        [client] {
            client->m_connected = true;
            Q_EMIT client->connected();
        },
        Qt::QueuedConnection);
}

void MqttClient::onDisconnect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    // Zero means that stop() asked for it, which is no loss.
    if (rc == 0)
        return;
    QMetaObject::invokeMethod(
        client,
        [client] {
            // Reports a loss only if the connection stood: a login that was refused has had its
            // signal from onConnect() and gets no second one here.
            const bool was = std::exchange(client->m_connected, false);
            if (was)
                Q_EMIT client->connectionLost(QStringLiteral("the connection was lost"));
        },
        Qt::QueuedConnection);
}

void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    // Topic and payload are copied now because the library frees the message when the callback
    // returns.
    const QString topic = QString::fromUtf8(message->topic);
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    QMetaObject::invokeMethod(
        client, [client, topic, payload] { Q_EMIT client->message(topic, payload); }, Qt::QueuedConnection);
}

} // namespace Feed
