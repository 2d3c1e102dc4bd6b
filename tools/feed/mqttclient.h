// SPDX-License-Identifier: MIT
#pragma once

#include "feed/feedoptions.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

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

// One connection to an MQTT broker through libmosquitto's own thread, which connects, keeps the
// connection alive and connects again after a loss (waiting longer each time, up to 30 s). What it
// hears reaches this object's thread as signals.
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
    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message);

    MqttAddress m_address;
    MqttCredentials m_credentials;
    QString m_caFile;
    std::optional<Will> m_will;
    QStringList m_subscriptions;
    mosquitto *m_mosq = nullptr;
    bool m_looping = false;
    bool m_connected = false;
};

} // namespace Feed
