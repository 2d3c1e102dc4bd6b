// SPDX-License-Identifier: MIT
#pragma once

#include "feed/mqttclient.h"
#include "feed/source.h"

#include <memory>

namespace Feed {

// The latest message on an MQTT topic (a retained one as soon as the subscription stands): its
// payload, or one field of its JSON. A message that is too large, not UTF-8 or lacks the field is
// refused and the last good text stays; so it does while the broker is away.
class MqttSource : public Source
{
    Q_OBJECT

public:
    MqttSource(SourceConfig config, const Options &options, QObject *parent = nullptr);
    void start() override;

private:
    void take(const QByteArray &payload);

    std::unique_ptr<MqttClient> m_client;
    bool m_lost = false;
};

} // namespace Feed
