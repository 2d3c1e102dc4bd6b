// SPDX-License-Identifier: MIT
#pragma once

class QString;
class QWidget;

// What assistive technology is told about the main window. The banner row is one object, named
// "Banner", whose description is the text of the pass being shown; its twenty picture cells have
// no objects of their own, since one glyph each says nothing to a listener.
namespace BannerAccessibility {

// Installs the interfaces for the window and its banner row; once per program, on first call.
void install();

// Tells assistive technology the text window's banner now shows, once a pass.
void showPassText(QWidget *window, const QString &text);

} // namespace BannerAccessibility
