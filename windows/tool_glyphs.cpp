#include "tool_glyphs.h"

#include <cstdlib>

namespace morunata::win {

namespace {

// A triangle over rows 1..13 whose base is at column `base` and whose apex,
// on row 7, is at column `apex`.
bool Triangle(int x, int y, int base, int apex)
{
    if (y < 1 || y > 13)
        return false;
    int half = 6 - std::abs(y - 7); // 0 at the tips of the base, 6 at the apex row
    int length = std::abs(apex - base);
    int reach = half * length / 6;
    return base < apex ? (x >= base && x <= base + reach) : (x <= base && x >= base - reach);
}

bool Bar(int x, int y, int left)
{
    return y >= 1 && y <= 13 && x >= left && x <= left + 1;
}

bool Square(int x, int y)
{
    return x >= 2 && x <= 12 && y >= 2 && y <= 12;
}

bool Cross(int x, int y)
{
    if (x < 2 || x > 12 || y < 2 || y > 12)
        return false;
    return std::abs(x - y) <= 1 || std::abs(x + y - 14) <= 1;
}

} // namespace

bool GlyphCovers(Glyph glyph, int x, int y)
{
    if (x < 0 || y < 0 || x >= kGlyphSize || y >= kGlyphSize)
        return false;
    switch (glyph) {
    case Glyph::First:
        return Bar(x, y, 2) || Triangle(x, y, 12, 5);
    case Glyph::Last:
        return Bar(x, y, 11) || Triangle(x, y, 2, 9);
    case Glyph::Play:
        return Triangle(x, y, 3, 11);
    case Glyph::Record:
    case Glyph::Stop:
        return Square(x, y);
    case Glyph::Exit:
        return Cross(x, y);
    }
    return false;
}

COLORREF GlyphBody(Glyph glyph)
{
    switch (glyph) {
    case Glyph::First:
    case Glyph::Last:
    case Glyph::Play:
        return RGB(0, 0, 255);
    case Glyph::Record:
        return RGB(255, 0, 0);
    default:
        return RGB(128, 128, 128);
    }
}

COLORREF GlyphShade(Glyph glyph)
{
    switch (glyph) {
    case Glyph::First:
    case Glyph::Last:
    case Glyph::Play:
        return RGB(0, 0, 128); // navy
    case Glyph::Record:
        return RGB(128, 0, 0); // dark red
    default:
        return RGB(0, 0, 0);
    }
}

void DrawGlyph(HDC dc, Glyph glyph, int left, int top)
{
    for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < kGlyphSize; ++x) {
            if (!GlyphCovers(glyph, x, y))
                continue;
            bool edge = !GlyphCovers(glyph, x + 1, y) || !GlyphCovers(glyph, x, y + 1);
            SetPixelV(dc, left + x, top + y, edge ? GlyphShade(glyph) : GlyphBody(glyph));
        }
}

} // namespace morunata::win
