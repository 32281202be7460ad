// Flat tool buttons: no frame until the mouse is over one, a glyph centred,
// never the keyboard focus. A click sends WM_COMMAND (BN_CLICKED) with the
// button's id to the parent.
#pragma once

#include "tool_glyphs.h"

#include <windows.h>

namespace morunata::win {

HWND CreateSpeedButton(HWND parent, int id, Glyph glyph, int left, int top, int width, int height);

} // namespace morunata::win
