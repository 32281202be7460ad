// The 15 x 15 glyphs of the tool buttons and of the dialogs' OK and cancel
// buttons, drawn pixel by pixel: a body colour with a darker shade on the
// lower and right edges.
#pragma once

#include <windows.h>

namespace morunata::win {

enum class Glyph { First, Last, Play, Record, Stop, Exit, Ok, Cancel };

constexpr int kGlyphSize = 15;

// Whether the glyph covers pixel (x, y), 0 <= x, y < 15.
bool GlyphCovers(Glyph glyph, int x, int y);
COLORREF GlyphBody(Glyph glyph);
COLORREF GlyphShade(Glyph glyph);

// Draws the glyph with its top left corner at (left, top); uncovered pixels
// are left as they are (the white background is transparent).
void DrawGlyph(HDC dc, Glyph glyph, int left, int top);

// The glyph as an icon (transparent background), for a push button's image
// beside its caption. The caller destroys it.
HICON CreateGlyphIcon(Glyph glyph);

} // namespace morunata::win
