// The 15 x 15 glyphs of the tool buttons, drawn rather than stored: a shape
// in one colour with a darker shade along its lower and right edges, on a
// transparent background.
#pragma once

#include "app/main_menu.h"

#include <QPixmap>

// First: blue triangle pointing left, bar at its left; Last: blue triangle
// pointing right, bar at its right; Play: blue triangle pointing right;
// Record: red square; Stop: grey square; Exit: grey X.
using ToolGlyph = morunata::ToolButtonGlyph;

constexpr int kToolGlyphSize = 15;

QPixmap DrawToolGlyph(ToolGlyph glyph);
