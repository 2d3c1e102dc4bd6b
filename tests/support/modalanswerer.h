// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers modal dialogs from inside their own event loop while it lives, as a user would: the
// next one that opens, or every one. Each is made the active window first, since keys and access
// keys reach only that, and then handed to the answer. A dialog the answer leaves open is closed,
// so that no exec() is left waiting for a user who is not there.
class ModalAnswerer
{
public:
    using Answer = std::function<void(QWidget *dialog)>;
    enum class Scope { NextDialog, EveryDialog };

    explicit ModalAnswerer(Answer answer, Scope scope = Scope::NextDialog);
    ModalAnswerer(const ModalAnswerer &) = delete;
    ModalAnswerer &operator=(const ModalAnswerer &) = delete;

    // Dialogs answered so far.
    int count() const { return m_count; }
    // Of those, the ones the answer left open.
    int leftOpen() const { return m_leftOpen; }

private:
    void answerOpenDialog();

    Answer m_answer;
    Scope m_scope;
    QTimer m_poll;
    QPointer<QWidget> m_last;
    int m_count = 0;
    int m_leftOpen = 0;
};
