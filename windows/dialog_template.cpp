#include "dialog_template.h"

#include <cstring>

namespace morunata::win {

DialogTemplate::DialogTemplate(DWORD style, DWORD exStyle)
    : FWords(sizeof(DLGTEMPLATE) / sizeof(WORD) + 4, 0)
{
    DLGTEMPLATE t {};
    t.style = style;
    t.dwExtendedStyle = exStyle;
    std::memcpy(FWords.data(), &t, sizeof t);
    // Then: no menu, the default class, an empty title (three zero WORDs).
}

void SetClientSize(HWND wnd, int width, int height)
{
    RECT r { 0, 0, width, height };
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE)), GetMenu(wnd) != nullptr,
        static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_EXSTYLE)));
    SetWindowPos(wnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND CreateControl(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int left, int top,
    int width, int height, HFONT font)
{
    HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, left, top, width, height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
}

} // namespace morunata::win
