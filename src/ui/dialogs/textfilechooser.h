// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

class QWidget;

// Asks the user for the text file the banner reads. Behind an interface so the main window can be
// driven without a human at the dialog.
class TextFileChooser
{
public:
    virtual ~TextFileChooser();
    // The chosen file's full path; nothing on Cancel or any failure of the dialog.
    virtual std::optional<QString> chooseTextFile(QWidget *owner) = 0;
};

// The platform's file-open dialog, set up afresh on each use and shown modally over owner.
class DialogTextFileChooser : public TextFileChooser
{
public:
    std::optional<QString> chooseTextFile(QWidget *owner) override;
};
