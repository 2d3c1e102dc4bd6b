// SPDX-License-Identifier: MIT
#include "led/ledoutputs.h"

#include "banner/rowtap.h"

namespace Led {

using State = Remote::LedOutput::State;

// Signs are driven from two threads: this side keeps the list of URLs and their last known states,
// while the sender, given its own thread here, does the network work. Adding and removing cross
// over as queued calls, row frames through post(), and states come back as signals matched to an
// entry by id.
Outputs::Outputs(RowTap &row, ShownCells shownCells, QObject *parent)
    : QObject(parent)
    , m_row(row)
    , m_shownCells(std::move(shownCells))
    , m_sender(new Sender)
{
    m_thread.setObjectName(QStringLiteral("LED sender"));
    m_sender->moveToThread(&m_thread);
    // The sender has no parent, since an object with one cannot change threads; it is deleted on
    // its own thread as that ends, and its destructor still sends the farewells.
    connect(&m_thread, &QThread::finished, m_sender, &QObject::deleteLater);
    connect(m_sender, &Sender::stateChanged, this, &Outputs::stateChanged);
    m_thread.start();
}

Outputs::~Outputs()
{
    // Unwatched first, so that no row change posts to a sender already deleted.
    if (m_watch)
        m_row.unwatch(m_watch);
    m_thread.quit();
    // A QThread must not be destroyed while running; waiting also lets the farewells go out.
    m_thread.wait();
}

QString Outputs::add(const QString &url, const QString &glyphFolder)
{
    const std::variant<Target, QString> parsed = parseTarget(url);
    if (const QString *problem = std::get_if<QString>(&parsed))
        return *problem;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.output.url == url)
            return QStringLiteral("already sending to ") + url;
    }
    if (m_entries.size() >= MaxOutputs)
        return QStringLiteral("at most %1 LED outputs").arg(MaxOutputs);
    // Ids are not reused, so a late state from a removed output cannot land on a newer one.
    const int id = m_nextId++;
    m_entries.append({id, {url, State::Resolving, {}}});
    const Target target = std::get<Target>(parsed);
    // Queued ahead of the frame posted below. Should an earlier take pick that frame up first, the
    // sender keeps it and draws it once the output connects.
    QMetaObject::invokeMethod(m_sender, [sender = m_sender, id, target, glyphFolder] {
        sender->addOutput(id, target, glyphFolder);
    });
    if (!m_watch)
        m_watch = m_row.watch([this] { rowChanged(); });
    // The sign starts from what the row shows now, not from its next change.
    rowChanged();
    Q_EMIT changed();
    return {};
}

bool Outputs::remove(const QString &url)
{
    const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&url](const Entry &entry) { return entry.output.url == url; });
    if (at == m_entries.end())
        return false;
    QMetaObject::invokeMethod(m_sender, [sender = m_sender, id = at->id] { sender->removeOutput(id); });
    m_entries.erase(at);
    if (m_entries.isEmpty() && m_watch) {
        m_row.unwatch(m_watch);
        // Zero lets the next add() watch again and keeps the destructor from unwatching twice.
        m_watch = 0;
    }
    Q_EMIT changed();
    return true;
}

QList<Remote::LedOutput> Outputs::outputs() const
{
    QList<Remote::LedOutput> outputs;
    for (const Entry &entry : m_entries)
        outputs.append(entry.output);
    return outputs;
}

Sender::Counts Outputs::counts(const QString &url) const
{
    for (const Entry &entry : m_entries) {
        if (entry.output.url == url)
            return m_sender->counts(entry.id);
    }
    return {};
}

void Outputs::rowChanged()
{
    RowFrame frame;
    const int cells = m_row.cellCount();
    // A negative count cast to size_t would ask for an enormous reservation.
    frame.paths.reserve(std::size_t(std::max(0, cells)));
    for (int i = 0; i < cells; ++i)
        frame.paths.push_back(m_row.cellPath(i));
    // With 10 cells and a window reporting 12, shown is 10.
    frame.shown = std::clamp(m_shownCells(), 0, cells);
    frame.shift = m_row.shiftInCells();
    frame.serial = m_row.serial();
    m_sender->post(std::move(frame));
}

void Outputs::stateChanged(int id, State state, const QString &problem, const QString &address)
{
    const auto at =
        std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &entry) { return entry.id == id; });
    // A state queued before remove() can still arrive after it.
    if (at == m_entries.end())
        return;
    // Read before it is overwritten, to tell a recovery from a first start.
    const State was = at->output.state;
    at->output.state = state;
    at->output.problem = problem;
    const QString &url = at->output.url;
    if (state == State::Failing)
        Q_EMIT told(QStringLiteral("LED %1: %2; trying again").arg(url, problem));
    else if (m_verbose && state == State::Sending)
        Q_EMIT told(was == State::Failing ? QStringLiteral("LED %1: sending again").arg(url)
                                          : QStringLiteral("LED %1: sending to %2").arg(url, address));
    Q_EMIT changed();
}

} // namespace Led
