// Painting the rows of the clip list: each row is composed in one off-screen
// bitmap, as wide as the screen and one row high, made once, and copied to
// the list in a single BitBlt.
#pragma once

#include <string>
#include <windows.h>

namespace morunata::win {

constexpr int kRowHeight = 18;
constexpr COLORREF kRowBackground = RGB(240, 240, 240);
constexpr COLORREF kRowSelected = RGB(204, 204, 255);

class TRowBuffer {
public:
    // The bitmap's font is the window's font (not owned).
    TRowBuffer(HFONT font, int width, int height);
    ~TRowBuffer();
    TRowBuffer(const TRowBuffer&) = delete;
    TRowBuffer& operator=(const TRowBuffer&) = delete;

    // Paints one row (text in ANSI bytes) into rect of target.
    void DrawRow(HDC target, const RECT& rect, const std::string& text, bool selected);

    int Width() const { return FWidth; }
    HDC Canvas() const { return FDC; }

private:
    HDC FDC;
    HBITMAP FBitmap;
    HGDIOBJ FOldBitmap;
    HGDIOBJ FOldFont;
    int FWidth;
};

} // namespace morunata::win
