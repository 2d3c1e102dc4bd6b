// SPDX-License-Identifier: MIT
#pragma once

#include "feed/feedoptions.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <thread>

struct mosquitto;
struct mosquitto_message;

namespace Feed {

// Who connects, and how: credentials come from a file or the environment, never a command line.
struct MqttCredentials
{
    QString user;
    QString password;
};
// The user from the address or VANTREL_MQTT_USER, the password from the first line of passwordFile
// or VANTREL_MQTT_PASSWORD; nothing, and a reason, when the file cannot be read.
std::optional<MqttCredentials> mqttCredentials(const MqttAddress &address, const QString &passwordFile,
                                               QString *error);

// One connection to an MQTT broker through libmosquitto, in a thread of this client's own that
// connects, keeps the connection alive and connects again after a loss or a failed try (waiting
// longer each time, up to 30 s). It speaks MQTT 5, so that the broker is told the largest packet
// this client takes and sends nothing larger; with a broker that speaks only 3.1.1 it falls back to
// that. What it hears, and why a try failed (TLS's reasons among them, each said once until the
// next connection), reach this object's thread as signals.
class MqttClient : public QObject
{
    Q_OBJECT

public:
    struct Will
    {
        QString topic;
        QByteArray payload;
    };

    MqttClient(MqttAddress address, MqttCredentials credentials, QString caFile, QObject *parent = nullptr);
    ~MqttClient() override;

    void setWill(const Will &will) { m_will = will; }
    // The largest packet the broker may send (MQTT 5's maximum packet size); 0 for no bound.
    void setMaximumPacketSize(quint32 bytes) { m_maximumPacket = bytes; }
    // Topics subscribed to at every connection.
    void addSubscription(const QString &topic) { m_subscriptions.append(topic); }
    // Starts connecting; false, with a reason, when it cannot even begin.
    bool start(QString *error);
    // Quality of service 1; queued while the connection is down.
    void publish(const QString &topic, const QByteArray &payload, bool retain);
    // Disconnects cleanly, after what was published so far has been sent.
    void stop();

    QString name() const;
    bool isConnected() const { return m_connected; }

Q_SIGNALS:
    void connected();
    void connectionLost(const QString &reason);
    void message(const QString &topic, const QByteArray &payload);

private:
    struct Connection;
    static void onConnect(mosquitto *, void *connection, int rc);
    static void onDisconnect(mosquitto *, void *connection, int rc);
    static void onMessage(mosquitto *, void *connection, const mosquitto_message *message);
    static void onLog(mosquitto *, void *connection, int level, const char *text);
    static void run(std::shared_ptr<Connection> connection);
    void tryFailed(const QString &reason);

    MqttAddress m_address;
    MqttCredentials m_credentials;
    QString m_caFile;
    std::optional<Will> m_will;
    quint32 m_maximumPacket = 0;
    QStringList m_subscriptions;
    std::shared_ptr<Connection> m_connection;
    std::thread m_thread;
    bool m_connected = false;
    QString m_lastFailure; // said since the last connection
};

} // namespace Feed
