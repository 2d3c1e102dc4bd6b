// SPDX-License-Identifier: MIT
#include "led/ledsender.h"

#include "led/framewrite.h"

#include <QHostInfo>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <algorithm>
#include <cerrno>

namespace Led {

using State = Remote::LedOutput::State;

struct Sender::Output
{
    Output(int id, const Target &target, const QString &glyphFolder)
        : id(id)
        , encoder(target)
        , painter(target.width, target.height, glyphFolder)
    {}

    int id;
    Encoder encoder;
    SignPainter painter;
    QUdpSocket *socket = nullptr; // a child of the sender
    QHostAddress address;         // unicast: where the socket is connected
    int lookup = -1;              // the lookup under way
    QTimer keepAlive;             // a frame is due whatever the row does
    QTimer due;                   // the fps cap lets the next frame go
    QTimer retry;                 // a failed lookup is tried again
    QElapsedTimer sinceSent;
    QElapsedTimer sinceFailed;
    std::optional<Picture> shown; // what the sign was last sent
    bool waiting = false;         // a changed row waits for the cap
    State state = State::Resolving;
    QString problem;
    QString sendError; // why the last datagram that failed did
    FrameWriter writer;
    bool ready = false; // it knows where to send

    const Target &target() const { return encoder.target(); }
    int minimumIntervalMs() const { return target().fps > 0 ? (1000 + target().fps - 1) / target().fps : 0; }
};

Sender::Sender(QObject *parent)
    : QObject(parent)
{}

Sender::~Sender()
{
    for (const auto &output : m_outputs) {
        if (output->lookup >= 0)
            QHostInfo::abortHostLookup(output->lookup);
        farewell(*output);
    }
}

void Sender::post(RowFrame frame)
{
    QMutexLocker lock(&m_mutex);
    m_posted = std::move(frame);
    if (std::exchange(m_takeQueued, true))
        return;
    QMetaObject::invokeMethod(this, &Sender::takeFrame, Qt::QueuedConnection);
}

void Sender::takeFrame()
{
    {
        QMutexLocker lock(&m_mutex);
        m_takeQueued = false;
        if (!m_posted)
            return;
        m_frame = std::move(m_posted);
        m_posted.reset();
    }
    for (const auto &output : m_outputs)
        offer(*output);
}

void Sender::addOutput(int id, const Target &target, const QString &glyphFolder)
{
    auto made = std::make_unique<Output>(id, target, glyphFolder);
    Output &output = *made;
    m_outputs.push_back(std::move(made));
    {
        QMutexLocker lock(&m_mutex);
        m_counts.insert(id, {});
    }
    output.keepAlive.setTimerType(Qt::PreciseTimer);
    output.keepAlive.setInterval(KeepAliveMs);
    output.keepAlive.setSingleShot(true);
    connect(&output.keepAlive, &QTimer::timeout, this, [this, id] {
        if (Output *found = find(id); found && found->ready)
            send(*found, found->shown.value_or(Picture(found->target().width, found->target().height)), true);
    });
    output.due.setTimerType(Qt::PreciseTimer);
    output.due.setSingleShot(true);
    connect(&output.due, &QTimer::timeout, this, [this, id] {
        if (Output *found = find(id); found && found->waiting)
            draw(*found);
    });
    output.retry.setSingleShot(true);
    output.retry.setInterval(RetryLookupMs);
    connect(&output.retry, &QTimer::timeout, this, [this, id] {
        if (Output *found = find(id))
            lookUp(*found);
    });
    setState(output, State::Resolving);
    lookUp(output);
}

void Sender::removeOutput(int id)
{
    const auto at = std::find_if(m_outputs.begin(), m_outputs.end(),
                                 [id](const auto &output) { return output->id == id; });
    if (at == m_outputs.end())
        return;
    if ((*at)->lookup >= 0)
        QHostInfo::abortHostLookup((*at)->lookup);
    farewell(**at);
    if ((*at)->socket)
        (*at)->socket->deleteLater();
    m_outputs.erase(at);
    QMutexLocker lock(&m_mutex);
    m_counts.remove(id);
}

Sender::Counts Sender::counts(int id) const
{
    QMutexLocker lock(&m_mutex);
    return m_counts.value(id);
}

Sender::Output *Sender::find(int id) const
{
    for (const auto &output : m_outputs) {
        if (output->id == id)
            return output.get();
    }
    return nullptr;
}

void Sender::lookUp(Output &output)
{
    const Target &target = output.target();
    if (target.multicast) {
        // Each universe has its group; the socket sends to each without being connected.
        connectSocket(output);
        return;
    }
    if (QHostAddress literal; literal.setAddress(target.host)) {
        output.address = literal;
        connectSocket(output);
        return;
    }
    const int id = output.id;
    output.lookup =
        QHostInfo::lookupHost(target.host, this, [this, id](const QHostInfo &info) { resolved(id, info); });
}

void Sender::resolved(int id, const QHostInfo &info)
{
    Output *output = find(id);
    if (!output)
        return;
    output->lookup = -1;
    const QList<QHostAddress> addresses = info.addresses();
    // IPv4 first: most signs speak nothing else.
    const auto v4 = std::find_if(addresses.begin(), addresses.end(), [](const QHostAddress &address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
        fail(*output, QStringLiteral("cannot find the host %1: %2")
                          .arg(output->target().host, info.error() != QHostInfo::NoError
                                                          ? info.errorString()
                                                          : QStringLiteral("no address")));
        output->retry.start();
        return;
    }
    output->address = v4 != addresses.end() ? *v4 : addresses.constFirst();
    connectSocket(*output);
}

void Sender::connectSocket(Output &output)
{
    if (output.socket)
        output.socket->deleteLater();
    output.socket = new QUdpSocket(this);
    output.writer = {};
    // Signs are reached directly; asking the system's proxy settings would read files for nothing.
    output.socket->setProxy(QNetworkProxy::NoProxy);
    if (!output.target().multicast) {
        // Connected, so that the system tells of a port nobody listens on, or a host it cannot reach.
        output.socket->connectToHost(output.address, output.target().port);
    } else {
        output.socket->bind(QHostAddress::AnyIPv4, 0);
        output.socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    }
    output.ready = true;
    // What the sign should show now, without waiting for the row.
    output.waiting = true;
    draw(output);
}

void Sender::offer(Output &output)
{
    if (!output.ready || !m_frame)
        return;
    output.waiting = true;
    const int interval = output.minimumIntervalMs();
    if (interval > 0 && output.sinceSent.isValid() && output.sinceSent.elapsed() < interval) {
        if (!output.due.isActive())
            output.due.start(int(interval - output.sinceSent.elapsed()));
        return;
    }
    draw(output);
}

void Sender::draw(Output &output)
{
    output.waiting = false;
    const Target &target = output.target();
    Picture picture = m_frame ? output.painter.paint(*m_frame) : Picture(target.width, target.height);
    if (output.shown && *output.shown == picture) {
        QMutexLocker lock(&m_mutex);
        ++m_counts[output.id].unchanged;
        return;
    }
    send(output, picture, false);
}

qint64 Sender::write(Output &output, const QList<QByteArray> &datagrams)
{
    const Target &target = output.target();
    if (!target.multicast)
        return output.writer.write(*output.socket, datagrams, &output.sendError);
    // Each universe to its own group, so the socket is not connected to one.
    const int perFrame = std::max(1, datagramsPerFrame(target));
    qint64 written = 1;
    for (qsizetype i = 0; i < datagrams.size() && written > 0; ++i) {
        written = output.socket->writeDatagram(
            datagrams[i], QHostAddress(multicastGroup(target.universe + int(i % perFrame))), target.port);
        if (written >= 0 && written != datagrams[i].size())
            written = 0;
        // Qt names only the failures it knows; the system's own words for the rest, taken before
        // anything else can change errno.
        if (written < 0)
            output.sendError = output.socket->error() == QAbstractSocket::UnknownSocketError
                                   ? qt_error_string(errno)
                                   : output.socket->errorString();
    }
    return written;
}

void Sender::farewell(Output &output)
{
    if (output.ready && output.socket)
        write(output, output.encoder.farewell());
}

void Sender::send(Output &output, const Picture &picture, bool keepAlive)
{
    const QList<QByteArray> datagrams = output.encoder.encode(picture);
    const Target &target = output.target();
    // A refusal can leave a connected socket closed: the frame goes out on it connected again.
    if (!target.multicast && output.socket->state() != QAbstractSocket::ConnectedState) {
        output.socket->abort();
        output.socket->connectToHost(output.address, target.port);
    }
    const qint64 written = write(output, datagrams);
    const bool sent = written > 0;
    output.shown = picture;
    output.sinceSent.start();
    output.keepAlive.start();
    if (!sent) {
        // A datagram the system would not take at once is dropped, with the rest of its frame.
        const QString why = written == 0 ? QStringLiteral("the socket's buffer is full; frames are dropped")
                            : output.socket->state() == QAbstractSocket::ConnectedState || target.multicast
                                ? output.sendError
                                : QStringLiteral("the socket is not connected");
        fail(output, QStringLiteral("cannot send to %1: %2").arg(target.host, why));
        output.sinceFailed.start();
        QMutexLocker lock(&m_mutex);
        ++m_counts[output.id].failed;
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        Counts &counts = m_counts[output.id];
        ++counts.sent;
        if (keepAlive)
            ++counts.keptAlive;
    }
    // A refused port fails every other datagram: an output is well again only after a while of
    // nothing but frames sent, so that it is not told failing and well by turns.
    if (output.state != State::Failing || !output.sinceFailed.isValid() ||
        output.sinceFailed.elapsed() >= RecoveredMs)
        setState(output, State::Sending);
}

void Sender::fail(Output &output, const QString &problem)
{
    setState(output, State::Failing, problem);
}

void Sender::setState(Output &output, State state, const QString &problem)
{
    if (output.state == state && output.problem == problem)
        return;
    output.state = state;
    output.problem = problem;
    const Target &target = output.target();
    const QHostAddress to = target.multicast ? QHostAddress(multicastGroup(target.universe)) : output.address;
    const QString host =
        to.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + to.toString() + u']' : to.toString();
    const QString address = QStringLiteral("%1:%2").arg(host).arg(target.port);
    Q_EMIT stateChanged(output.id, state, problem, address);
}

} // namespace Led
