// SPDX-License-Identifier: MIT
#pragma once

#include "remote/window.h"

#include <QString>

class Form1;

// The main window's commands, as remote control reaches them: what the user does with the window,
// and where it stands.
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

    Place place() const override;
    QString placementProblem() const override;
    void moveTo(const QPoint &topLeft) override;
    QString placeAt(const QString &place, const QString &screen) override;
    void setOnTop(bool on) override;
    QString dock(const QString &edge, const QString &place, const QString &screen) override;
    void setRowFill(bool on) override;
    void setRowZoom(int zoom) override;

private:
    Form1 &m_form;
};
