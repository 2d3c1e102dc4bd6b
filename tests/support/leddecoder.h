// SPDX-License-Identifier: MIT
#pragma once

#include "led/led.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <vector>

// What a sign would make of the datagrams sent to it, read with no help from the encoder: every
// header field checked against the protocol, the pixels put back by a walk along the wiring.
namespace LedDecoder {

struct Frame
{
    std::vector<std::uint8_t> wire; // every pixel's bytes in the order they travel
    QList<int> universes;           // E1.31 and Art-Net, one for each datagram
    QList<int> sequences;           // one for each datagram
    QList<int> lengths;             // the data bytes (channels, slots) of each datagram
    QList<int> starts;              // where each datagram's pixels begin on the wire, in bytes
    bool pushed = false;            // DDP: the push flag was on the last datagram (and only there)
    int priority = -1;              // E1.31
    QString sourceName;             // E1.31
    QUuid cid;                      // E1.31
    bool terminated = false;        // E1.31: every datagram marks the stream terminated
    int timeout = -1;               // WLED
    QString error;                  // the first fault found; empty when all is sound
};

// Reads one frame's datagrams for a sign of `pixels` pixels whose first universe is `firstUniverse`.
Frame decodeFrame(Led::Protocol protocol, const QList<QByteArray> &datagrams, int pixels,
                  int firstUniverse = 1);

// The picture as seen, from the wire's bytes and the target's wiring, orientation and order.
Led::Picture pictureFromWire(const std::vector<std::uint8_t> &wire, const Led::Target &target);

// Both at once; an empty picture and the fault in `error` when the datagrams are not sound.
Led::Picture decodePicture(const Led::Target &target, const QList<QByteArray> &datagrams, QString *error);

} // namespace LedDecoder
