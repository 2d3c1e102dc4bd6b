// SPDX-License-Identifier: MIT
#include "app/form1window.h"

#include "ui/main/form1.h"

void Form1Window::shrink()
{
    m_form.cmdShrink_Click();
}

void Form1Window::restore()
{
    m_form.restoreWindow();
}

void Form1Window::show()
{
    m_form.showNormal();
    m_form.raise();
    m_form.activateWindow();
}

void Form1Window::close()
{
    m_form.cmdClose_Click();
}

bool Form1Window::isCompact() const
{
    return m_form.isCompact();
}
