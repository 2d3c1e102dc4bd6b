// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QMetaType>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

// One control as a layout table gives it: its object name, where it stands in twips, the text it
// shows, and the font it draws that in where the table sets one.
struct TwipsRow
{
    QString name;
    QRect twips;
    QString caption;
    std::optional<QFont> font;
};
Q_DECLARE_METATYPE(TwipsRow)

// A button's or label's caption, a text box's contents, a combo box's current entry.
QString shownText(const QWidget &control);

// Finds the control the row names among parent's children and fails the running test unless it
// stands, reads and draws as the row says. The control, or nullptr once the test has failed.
QWidget *checkTwipsRow(const QWidget &parent, const TwipsRow &row);
