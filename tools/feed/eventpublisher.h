// SPDX-License-Identifier: MIT
#pragma once

#include "feed/bannerlink.h"
#include "feed/mqttclient.h"

#include <QJsonObject>
#include <QObject>

#include <memory>

namespace Feed {

// Tells an MQTT broker what the banner does: each started, stopped, pass-started and pass-ended
// event as a JSON message on TOPIC, in order, and the state as a retained message on
// TOPIC/status ("running", "stopped", "absent"), which the broker sets to "offline" itself, as
// the feeder's last will, should the feeder vanish without saying so.
class EventPublisher : public QObject
{
    Q_OBJECT

public:
    EventPublisher(const MqttAddress &address, const MqttCredentials &credentials, const QString &caFile,
                   QString instance, QObject *parent = nullptr);
    ~EventPublisher() override;

    bool start(QString *error);
    void bannerEvent(const QJsonObject &event);
    void bannerState(BannerLink::State state);

    static QByteArray statusPayload(const QString &state, const QString &instance);

private:
    void publishStatus(const QString &state);

    MqttAddress m_address;
    QString m_instance;
    std::unique_ptr<MqttClient> m_client;
};

} // namespace Feed
