// SPDX-License-Identifier: MIT
#pragma once

class frmPicPath;

// Presses OK in the picture folder chooser as a user who wants that folder whatever it holds:
// asked whether to use a folder without the blank glyph, says Yes; told that the choice could not
// be saved, takes note.
void pressOkForAnyFolder(frmPicPath &chooser);
