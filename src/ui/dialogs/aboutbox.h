// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// The about box's body: eight lines joined by line feeds.
QString AboutText();

// The information box "About Vantrel" with one OK button, modal over owner.
void ShowAbout(QWidget *owner);
