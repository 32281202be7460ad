#include "clip_rows.h"

namespace morunata::win {

TRowBuffer::TRowBuffer(HFONT font, int width, int height, int indent)
    : FWidth(width)
    , FIndent(indent)
{
    HDC screen = GetDC(nullptr);
    FDC.reset(CreateCompatibleDC(screen));
    FBitmap.reset(CreateCompatibleBitmap(screen, width, height));
    ReleaseDC(nullptr, screen);
    FOldBitmap = SelectObject(FDC.get(), FBitmap.get());
    FOldFont = SelectObject(FDC.get(), font);
}

TRowBuffer::~TRowBuffer()
{
    // The bitmap and font leave the context before either goes.
    SelectObject(FDC.get(), FOldFont);
    SelectObject(FDC.get(), FOldBitmap);
}

void TRowBuffer::DrawRow(HDC target, const RECT& rect, const std::wstring& text, bool selected)
{
    int w = rect.right - rect.left;
    int h = rect.bottom - rect.top;
    if (w > FWidth)
        w = FWidth;
    RECT r { 0, 0, w, h };
    HDC dc = FDC.get();
    SetBkColor(dc, selected ? kRowSelected : kRowBackground);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SIZE extent { 0, 0 };
    int len = static_cast<int>(text.size());
    GetTextExtentPoint32W(dc, text.c_str(), len, &extent);
    int y = (h - extent.cy) / 2;
    // Opaque and clipped: the whole row takes the background, the text is cut
    // at the row's right edge.
    ExtTextOutW(dc, FIndent, y, ETO_OPAQUE | ETO_CLIPPED, &r, text.c_str(), static_cast<UINT>(len), nullptr);
    BitBlt(target, rect.left, rect.top, w, h, dc, 0, 0, SRCCOPY);
}

} // namespace morunata::win
