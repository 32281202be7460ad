/*
 * Keeps the status line's text and colour and paints them. Set stores both and asks for a repaint;
 * the owner-drawn control then sends WM_DRAWITEM to its parent, which calls Draw with the current
 * font and DPI.
 */
#include "status_line.h"

#include "app/main_menu.h"
#include "dpi.h"
#include "win_handles.h"
#include "win_text.h"

namespace morunata::win {

// Made with no size; the parent's layout gives it its place.
TStatusLine::TStatusLine(HWND parent, int id)
    : FHandle(CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr))
{
}

void TStatusLine::Set(const std::string& caption, Rgb background)
{
    FText = caption;
    FColor = RGB(background.r, background.g, background.b);
    // Drawn by us, but its window text too, for screen readers and
    // inspection tools.
    SetWindowTextW(FHandle, Utf8ToWide(caption).c_str());
    // Needed even when the text stays the same, as the colour may have changed.
    InvalidateRect(FHandle, nullptr, FALSE);
}

void TStatusLine::Draw(const DRAWITEMSTRUCT& item, HFONT font, UINT dpi) const
{
    UniqueBrush brush(CreateSolidBrush(FColor));
    FillRect(item.hDC, &item.rcItem, brush.get());
    RECT text = item.rcItem;
    text.left += Scaled(kStatusBorder, dpi);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(COLOR_WINDOWTEXT));
    Selected selected(item.hDC, font);
    std::wstring caption = Utf8ToWide(FText);
    // DT_NOPREFIX shows an '&' in the caption as it is instead of underlining the next letter.
    DrawTextW(item.hDC, caption.c_str(), static_cast<int>(caption.size()), &text,
        DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

} // namespace morunata::win
