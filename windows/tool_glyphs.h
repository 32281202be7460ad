// The 15 x 15 glyphs of the tool buttons and of the dialogs' OK and cancel
// buttons, drawn pixel by pixel: a body colour with a darker shade on the
// lower and right edges.
#pragma once

#include "win_handles.h"

#include <windows.h>

namespace morunata::win {

enum class Glyph { First, Last, Play, Record, Stop, Exit, Ok, Cancel };

constexpr int kGlyphSize = 15;

// Whether the glyph covers pixel (x, y), 0 <= x, y < 15.
bool GlyphCovers(Glyph glyph, int x, int y);
COLORREF GlyphBody(Glyph glyph);
COLORREF GlyphShade(Glyph glyph);

// Draws the glyph size pixels square with its top left corner at (left, top);
// uncovered pixels are left as they are (the white background is
// transparent).
void DrawGlyph(HDC dc, Glyph glyph, int left, int top, int size = kGlyphSize);

// The glyph as an icon size pixels square (transparent background), for a
// push button's image beside its caption.
UniqueIcon CreateGlyphIcon(Glyph glyph, int size = kGlyphSize);

} // namespace morunata::win
