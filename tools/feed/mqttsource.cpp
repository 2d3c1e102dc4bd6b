// SPDX-License-Identifier: MIT
#include "feed/mqttsource.h"

#include "feed/feedtext.h"
#include "feed/log.h"

namespace Feed {

// Turns the messages on one MQTT topic into the source's text. start() makes a client from the
// address and credentials and wires its signals; after that nothing is polled, and each message
// goes through take(), which refuses it or replaces the text through succeed(). A lost connection
// goes through fail() and leaves the text stale until the next accepted message, as connecting
// again does not by itself confirm it.
MqttSource::MqttSource(SourceConfig config, const Options &options, QObject *parent)
    : Source(std::move(config), options, parent)
{}

void MqttSource::start()
{
    QString error;
    const MqttAddress address = parseMqttAddress(config().address, &error);
    const std::optional<MqttCredentials> credentials =
        mqttCredentials(address, m_options.mqttPasswordFile, &error);
    if (!credentials)
        return fail(error);
    m_client = std::make_unique<MqttClient>(address, *credentials, m_options.caFile);
    m_client->addSubscription(address.topic);
    // The broker sends nothing larger, so that a message over --max-size never reaches this
    // process; room is left for the topic (64 KiB at most) and the packet's own properties.
    m_client->setMaximumPacketSize(
        quint32(std::min<qint64>(m_options.maxBytes + 2 * 65'536 + 16, 268'435'460)));
    connect(m_client.get(), &MqttClient::connected, this, [this] {
        m_lost = false;
        Log::info(QStringLiteral("%1: subscribed").arg(name()));
    });
    connect(m_client.get(), &MqttClient::connectionLost, this, [this](const QString &reason) {
        // Once a loss, not at every try to connect again.
        if (!std::exchange(m_lost, true))
            fail(reason);
    });
    connect(m_client.get(), &MqttClient::message, this,
            [this](const QString &, const QByteArray &payload) { take(payload); });
    if (!m_client->start(&error))
        fail(error);
}

void MqttSource::take(const QByteArray &payload)
{
    if (payload.size() > m_options.maxBytes)
        return refuse(QStringLiteral("a message of %1 bytes, more than %2, refused")
                          .arg(payload.size())
                          .arg(m_options.maxBytes));
    QString error;
    const std::optional<QString> text = payloadText(payload, m_options.mqttField, &error);
    if (!text)
        return refuse(error + QStringLiteral(", refused"));
    const QString line = cleanText(*text, Markup::Plain);
    Log::info(QStringLiteral("%1: a message of %2 bytes").arg(name()).arg(payload.size()));
    // A message with nothing left after cleaning is still a good one: it empties the source
    // instead of keeping the old text.
    succeed(line.isEmpty() ? QStringList() : QStringList{line});
}

} // namespace Feed
