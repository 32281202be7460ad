#include "clip_rows.h"

namespace morunata::win {

TRowBuffer::TRowBuffer(HFONT font, int width, int height)
    : FWidth(width)
{
    HDC screen = GetDC(nullptr);
    FDC = CreateCompatibleDC(screen);
    FBitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    FOldBitmap = SelectObject(FDC, FBitmap);
    FOldFont = SelectObject(FDC, font);
}

TRowBuffer::~TRowBuffer()
{
    SelectObject(FDC, FOldFont);
    SelectObject(FDC, FOldBitmap);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
}

void TRowBuffer::DrawRow(HDC target, const RECT& rect, const std::string& text, bool selected)
{
    int w = rect.right - rect.left;
    int h = rect.bottom - rect.top;
    RECT r { 0, 0, w, h };
    SetBkColor(FDC, selected ? kRowSelected : kRowBackground);
    SetTextColor(FDC, GetSysColor(COLOR_WINDOWTEXT));
    SIZE extent { 0, 0 };
    int len = static_cast<int>(text.size());
    GetTextExtentPoint32A(FDC, text.c_str(), len, &extent);
    int y = (h - extent.cy) / 2;
    // Opaque and clipped: the whole row takes the background, the text is cut
    // at the row's right edge.
    ExtTextOutA(FDC, 5, y, ETO_OPAQUE | ETO_CLIPPED, &r, text.c_str(), static_cast<UINT>(len), nullptr);
    BitBlt(target, rect.left, rect.top, w, h, FDC, 0, 0, SRCCOPY);
}

} // namespace morunata::win
