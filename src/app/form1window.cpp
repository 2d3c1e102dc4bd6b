// SPDX-License-Identifier: MIT
#include "app/form1window.h"

#include "ui/main/form1.h"

void Form1Window::shrink()
{
    m_form.Shrink();
}

void Form1Window::restore()
{
    m_form.Restore();
}

void Form1Window::show()
{
    m_form.showNormal();
    m_form.raise();
    m_form.activateWindow();
}

void Form1Window::close()
{
    // As Close does: the program ends with the window.
    m_form.close();
}

bool Form1Window::isCompact() const
{
    return m_form.isCompact();
}
