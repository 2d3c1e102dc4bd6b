// SPDX-License-Identifier: MIT
#pragma once

#include "led/ledsender.h"
#include "remote/leds.h"

#include <QObject>
#include <QThread>

#include <functional>

class RowTap;

namespace Led {

// The LED signs a banner sends its row to. It lives on the row's thread and does no more there than
// note what each cell shows, once a frame, while there is a sign to send to; the drawing, encoding
// and sending are the sender's, on a thread of its own.
class Outputs : public QObject, public Remote::Leds
{
    Q_OBJECT

public:
    // How many cells of the row the window shows: a row in smooth motion holds one more.
    using ShownCells = std::function<int()>;
    static constexpr int MaxOutputs = 32;

    Outputs(RowTap &row, ShownCells shownCells, QObject *parent = nullptr);
    ~Outputs() override;

    QString add(const QString &url, const QString &glyphFolder) override;
    bool remove(const QString &url) override;
    QList<Remote::LedOutput> outputs() const override;

    // With verbose, the lines tell where each sign's frames go and when a failing one is well
    // again, beside its failures.
    void setVerbose(bool verbose) { m_verbose = verbose; }
    // For tests and the bench; for an output of another URL, none.
    Sender::Counts counts(const QString &url) const;

Q_SIGNALS:
    // One line for a person: an output failed (once for each failure), or with verbose, more.
    void told(const QString &line);
    // An output's state changed, as outputs() gives it.
    void changed();

private:
    void rowChanged();
    void stateChanged(int id, Remote::LedOutput::State state, const QString &problem, const QString &address);

    struct Entry
    {
        int id;
        Remote::LedOutput output;
    };

    RowTap &m_row;
    ShownCells m_shownCells;
    QThread m_thread;
    Sender *m_sender; // lives on m_thread
    QList<Entry> m_entries;
    int m_nextId = 1;
    int m_watch = 0; // the row's watch, while there are outputs
    bool m_verbose = false;
};

} // namespace Led
