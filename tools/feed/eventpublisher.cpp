// SPDX-License-Identifier: MIT
#include "feed/eventpublisher.h"

#include "feed/log.h"

#include <QJsonDocument>

namespace Feed {

// Turns the banner's events and state changes into MQTT messages, sent through one client that it
// owns. Events go to the configured topic and states to its /status topic, each naming the
// instance. The constructor readies the client and its will, start() begins the connection, and
// destruction announces the publisher's own end before stopping the client.
EventPublisher::EventPublisher(const MqttAddress &address, const MqttCredentials &credentials,
                               const QString &caFile, QString instance, QObject *parent)
    : QObject(parent)
    , m_address(address)
    , m_instance(std::move(instance))
    , m_client(std::make_unique<MqttClient>(address, credentials, caFile))
{
    // MQTT carries the will in the connect packet, so it has to be set before start().
    m_client->setWill(
        {m_address.topic + QStringLiteral("/status"), statusPayload(QStringLiteral("offline"), m_instance)});
    connect(m_client.get(), &MqttClient::connectionLost, this, [this](const QString &reason) {
        Log::failure(QStringLiteral("%1: %2").arg(m_client->name(), reason));
    });
    connect(m_client.get(), &MqttClient::connected, this,
            [this] { Log::info(QStringLiteral("%1: connected for events").arg(m_client->name())); });
}

EventPublisher::~EventPublisher()
{
    // Said before going, as the will would say it after a crash.
    publishStatus(QStringLiteral("offline"));
    m_client->stop();
}

QByteArray EventPublisher::statusPayload(const QString &state, const QString &instance)
{
    return QJsonDocument(
               QJsonObject{{QStringLiteral("state"), state}, {QStringLiteral("instance"), instance}})
        .toJson(QJsonDocument::Compact);
}

bool EventPublisher::start(QString *error)
{
    return m_client->start(error);
}

void EventPublisher::publishStatus(const QString &state)
{
    // Retained, so that a subscriber who joins later learns the current state at once.
    m_client->publish(m_address.topic + QStringLiteral("/status"), statusPayload(state, m_instance), true);
}

void EventPublisher::bannerEvent(const QJsonObject &event)
{
    using Kind = Remote::Event::Kind;
    const auto parsed = Remote::parseEvent(event);
    // An event that does not parse counts as Other and is dropped below.
    const Kind kind =
        std::holds_alternative<Remote::Event>(parsed) ? std::get<Remote::Event>(parsed).kind : Kind::Other;
    if (kind != Kind::Started && kind != Kind::Stopped && kind != Kind::PassStarted &&
        kind != Kind::PassEnded)
        return;
    // As the banner said it, members this feeder does not know included.
    QJsonObject message = event;
    // insert() replaces a member of the same name, so m_instance wins over one in the event.
    message.insert(QStringLiteral("instance"), m_instance);
    // Not retained, or a late subscriber would take an old pass-started for a new one.
    m_client->publish(m_address.topic, QJsonDocument(message).toJson(QJsonDocument::Compact), false);
}

void EventPublisher::bannerState(BannerLink::State state)
{
    // "absent" means that the banner is missing while this publisher still runs; "offline" means
    // that the publisher itself is gone.
    switch (state) {
    case BannerLink::State::Absent:
        publishStatus(QStringLiteral("absent"));
        break;
    case BannerLink::State::Stopped:
        publishStatus(QStringLiteral("stopped"));
        break;
    case BannerLink::State::Running:
        publishStatus(QStringLiteral("running"));
        break;
    }
}

} // namespace Feed
