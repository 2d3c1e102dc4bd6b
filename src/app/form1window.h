// SPDX-License-Identifier: MIT
#pragma once

#include "remote/window.h"

class Form1;

// The main window's commands, as remote control reaches them: the buttons and the menu's, as the
// user would use them.
class Form1Window : public Remote::Window
{
public:
    explicit Form1Window(Form1 &form)
        : m_form(form)
    {}

    void shrink() override;
    void restore() override;
    void show() override;
    void close() override;
    bool isCompact() const override;

private:
    Form1 &m_form;
};
