// SPDX-License-Identifier: MIT
#include "support/modalanswerer.h"

#include <QApplication>
#include <QDialog>
#include <QtTest>

// Polls every 10 ms for a modal window, activates it, passes it to the answer and closes it if it
// is still visible. The timer needs a running event loop, which the dialog's own exec() supplies.
ModalAnswerer::ModalAnswerer(Answer answer, Scope scope)
    : m_answer(std::move(answer))
    , m_scope(scope)
{
    // Polled rather than caught at show: a dialog is modal only once exec() has made it so.
    m_poll.setInterval(10);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { answerOpenDialog(); });
    m_poll.start();
}

void ModalAnswerer::answerOpenDialog()
{
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    if (!modal || modal == m_last)
        return;
    // Noted before the wait below, which runs the event loop: a tick during it must not answer the
    // same dialog again.
    m_last = modal;
    ++m_count;
    if (m_scope == Scope::NextDialog)
        m_poll.stop();

    modal->activateWindow();
    if (!QTest::qWaitForWindowActive(modal))
        qWarning("ModalAnswerer: %s did not become the active window", qPrintable(modal->windowTitle()));
    // The dialog may have been destroyed during the wait.
    if (modal)
        m_answer(modal);

    if (modal && modal->isVisible()) {
        ++m_leftOpen;
        if (auto *dialog = qobject_cast<QDialog *>(modal.data()))
            dialog->done(-1);
        else
            modal->close();
    }
}
