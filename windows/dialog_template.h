// An empty dialog template made in memory: the dialogs of this program lay
// out their controls in designed pixels (scaled to the window's DPI) when
// they are created, so the template holds only the frame's styles.
#pragma once

#include <vector>
#include <windows.h>

namespace morunata::win {

class DialogTemplate {
public:
    DialogTemplate(DWORD style, DWORD exStyle);
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(FWords.data()); }

private:
    std::vector<WORD> FWords; // WORD storage keeps the DWORD alignment of new
};

// Sizes a window so that its client area is width x height designed pixels.
void SetClientSize(HWND wnd, int width, int height);

// Moves and sizes every child by newDpi / oldDpi and gives it the font, for
// a window that moved to a monitor of another DPI; the window itself takes
// the bounds the system suggests.
void RescaleChildren(HWND wnd, UINT oldDpi, UINT newDpi, HFONT font, const RECT& suggested);

// A visible child at a designed place and size.
HWND CreateControl(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int left, int top,
    int width, int height, HFONT font);
HWND CreateControlEx(HWND parent, DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int left,
    int top, int width, int height, HFONT font);

} // namespace morunata::win
