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

// A tick: a short stroke down to the right, then a long one up to the right.
bool Tick(int x, int y)
{
    if (x < 1 || x > 13)
        return false;
    int bottom = x <= 5 ? 7 + (x - 1) : 11 - (x - 5) * 9 / 8; // the stroke's lower edge on this column
    return y <= bottom && y >= bottom - 2;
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
    case Glyph::Cancel:
        return Cross(x, y);
    case Glyph::Ok:
        return Tick(x, y);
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
    case Glyph::Cancel:
        return RGB(255, 0, 0);
    case Glyph::Ok:
        return RGB(0, 160, 0);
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
    case Glyph::Cancel:
        return RGB(128, 0, 0); // dark red
    case Glyph::Ok:
        return RGB(0, 80, 0);
    default:
        return RGB(0, 0, 0);
    }
}

void DrawGlyph(HDC dc, Glyph glyph, int left, int top, int size)
{
    // Each design pixel becomes a block of whole pixels, so the glyph stays
    // sharp at any size.
    auto edgeAt = [size](int i) { return MulDiv(i, size, kGlyphSize); };
    UniqueBrush body(CreateSolidBrush(GlyphBody(glyph)));
    UniqueBrush shade(CreateSolidBrush(GlyphShade(glyph)));
    for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < kGlyphSize; ++x) {
            if (!GlyphCovers(glyph, x, y))
                continue;
            bool edge = !GlyphCovers(glyph, x + 1, y) || !GlyphCovers(glyph, x, y + 1);
            RECT block { left + edgeAt(x), top + edgeAt(y), left + edgeAt(x + 1), top + edgeAt(y + 1) };
            FillRect(dc, &block, edge ? shade.get() : body.get());
        }
}

UniqueIcon CreateGlyphIcon(Glyph glyph, int size)
{
    HDC screen = GetDC(nullptr);
    UniqueBitmap colour(CreateCompatibleBitmap(screen, size, size));
    UniqueBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
    UniqueDC dc(CreateCompatibleDC(screen));
    ReleaseDC(nullptr, screen);
    RECT all { 0, 0, size, size };
    {
        // Colour: the glyph on black.
        Selected selected(dc.get(), colour.get());
        FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        DrawGlyph(dc.get(), glyph, 0, 0, size);
    }
    {
        // Mask: white (transparent) where the glyph is not. The glyph drawn
        // in black over white gives exactly its pixels.
        Selected selected(dc.get(), mask.get());
        FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        UniqueBrush black(CreateSolidBrush(RGB(0, 0, 0)));
        auto edgeAt = [size](int i) { return MulDiv(i, size, kGlyphSize); };
        for (int y = 0; y < kGlyphSize; ++y)
            for (int x = 0; x < kGlyphSize; ++x)
                if (GlyphCovers(glyph, x, y)) {
                    RECT block { edgeAt(x), edgeAt(y), edgeAt(x + 1), edgeAt(y + 1) };
                    FillRect(dc.get(), &block, black.get());
                }
    }
    ICONINFO info { TRUE, 0, 0, mask.get(), colour.get() };
    return UniqueIcon(CreateIconIndirect(&info)); // the icon keeps copies of both bitmaps
}

} // namespace morunata::win
