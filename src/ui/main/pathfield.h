// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>

// A read-only one-line field for a file or folder path. A path too long for the field is shown
// with its middle left out ("/home/user/…/led-amber/"), so that both where it starts and the
// folder it ends in stay in view and the cut is plain to see. text() is always the whole path; with
// the focus the field shows the whole path as usual, to be scrolled, selected and copied.
class PathField : public QLineEdit
{
    Q_OBJECT

public:
    explicit PathField(QWidget *parent = nullptr);

    // What the field shows now: the path, or the path with its middle elided.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The area QLineEdit draws its text in, and the line within it that holds text.
    QRect contentsArea() const;
    QRect lineRect(const QString &text) const;
};
