/*
 * Builds a dialog's bare frame in memory, creates controls from designed pixels and refits both
 * when the DPI changes. A dialog is opened on the template, sized with SetClientSize and filled
 * through CreateControl. RescaleChildren works from the children's present bounds, so its caller
 * must remember the DPI they were last laid out for. Fonts stay the caller's and must outlive the
 * controls that use them.
 */
#include "dialog_template.h"

#include "dpi.h"

#include <cstring>

namespace morunata::win {

DialogTemplate::DialogTemplate(DWORD style, DWORD exStyle)
    : FWords(sizeof(DLGTEMPLATE) / sizeof(WORD) + 4, 0)
{
    DLGTEMPLATE t {};
    t.style = style;
    t.dwExtendedStyle = exStyle;
    // The structure fills 18 bytes, nine WORDs; the four WORDs added to the size keep the zeros
    // that must follow it.
    std::memcpy(FWords.data(), &t, sizeof t);
    // Then: no menu, the default class, an empty title (three zero WORDs).
}

void SetClientSize(HWND wnd, int width, int height)
{
    UINT dpi = WindowDpi(wnd);
    RECT r { 0, 0, Scaled(width, dpi), Scaled(height, dpi) };
    AdjustWindowRectForDpi(r, static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE)), GetMenu(wnd) != nullptr,
        static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_EXSTYLE)), dpi);
    // The adjusted rectangle's left and top can be negative, so the window's size is the
    // difference of its edges.
    SetWindowPos(wnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

struct Rescale {
    HWND parent;
    UINT from, to;
    HFONT font;
};

BOOL CALLBACK RescaleChild(HWND child, LPARAM param)
{
    const auto& r = *reinterpret_cast<const Rescale*>(param);
    if (GetParent(child) != r.parent)
        return TRUE; // a grandchild moves with its own parent
    RECT b;
    GetWindowRect(child, &b);
    // Screen to parent coordinates, both corners at once, because MoveWindow places a child
    // relative to its parent.
    MapWindowPoints(nullptr, r.parent, reinterpret_cast<POINT*>(&b), 2);
    // From 96 to 144 DPI a left of 8 becomes 12, and a width of 75 becomes 113, as MulDiv rounds
    // 112.5 up.
    auto scale = [&](LONG v) { return MulDiv(v, static_cast<int>(r.to), static_cast<int>(r.from)); };
    MoveWindow(child, scale(b.left), scale(b.top), scale(b.right - b.left), scale(b.bottom - b.top), FALSE);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(r.font), FALSE);
    return TRUE;
}

} // namespace

void RescaleChildren(HWND wnd, UINT oldDpi, UINT newDpi, HFONT font, const RECT& suggested)
{
    SetWindowPos(wnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
        suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    Rescale r { wnd, oldDpi, newDpi, font };
    EnumChildWindows(wnd, RescaleChild, reinterpret_cast<LPARAM>(&r));
    // The children were moved without repainting; this one call redraws the window after the last
    // of them.
    InvalidateRect(wnd, nullptr, TRUE);
}

HWND CreateControl(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int left, int top,
    int width, int height, HFONT font)
{
    return CreateControlEx(parent, 0, cls, text, style, id, left, top, width, height, font);
}

HWND CreateControlEx(HWND parent, DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int left,
    int top, int width, int height, HFONT font)
{
    UINT dpi = WindowDpi(parent);
    HWND c = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, Scaled(left, dpi), Scaled(top, dpi),
        Scaled(width, dpi), Scaled(height, dpi), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        GetModuleHandleW(nullptr), nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
}

} // namespace morunata::win
