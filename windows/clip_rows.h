// Painting the rows of the clip list: each row is composed in one off-screen
// bitmap, as wide as the screen and one row high, made once, and copied to
// the list in a single BitBlt.
#pragma once

#include "win_handles.h"

#include <string>
#include <windows.h>

namespace morunata::win {

// Designed at 96 DPI: the row's height and the text's distance from its left.
constexpr int kRowHeight = 18;
constexpr int kRowIndent = 5;
constexpr COLORREF kRowBackground = RGB(240, 240, 240);
constexpr COLORREF kRowSelected = RGB(204, 204, 255);

class TRowBuffer {
public:
    // The bitmap's font is the window's font (not owned); width, height and
    // indent in pixels.
    TRowBuffer(HFONT font, int width, int height, int indent = kRowIndent);
    ~TRowBuffer();
    TRowBuffer(const TRowBuffer&) = delete;
    TRowBuffer& operator=(const TRowBuffer&) = delete;

    // Paints one row into rect of target.
    void DrawRow(HDC target, const RECT& rect, const std::wstring& text, bool selected);

    int Width() const { return FWidth; }
    HDC Canvas() const { return FDC.get(); }

private:
    UniqueDC FDC;
    UniqueBitmap FBitmap;
    HGDIOBJ FOldBitmap;
    HGDIOBJ FOldFont;
    int FWidth;
    int FIndent;
};

} // namespace morunata::win
