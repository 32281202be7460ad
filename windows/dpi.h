// Scaling the designed geometry to the screen. Every size of the windows is
// designed in pixels at 96 dots per inch; the program is aware of each
// monitor's DPI, so it scales those pixels itself and the system draws the
// windows crisp instead of stretching them.
#pragma once

#include "win_handles.h"

#include <windows.h>

namespace morunata::win {

constexpr UINT kDesignDpi = 96;

// The DPI of the monitor the window is on (the system's where the system
// knows no other).
UINT WindowDpi(HWND wnd);
// The system's DPI, for what is made before any window.
UINT SystemDpi();

// A designed length at that DPI.
inline int Scaled(int designPixels, UINT dpi)
{
    return MulDiv(designPixels, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

// AdjustWindowRectEx at that DPI.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, bool menu, DWORD exStyle, UINT dpi);

// The design font, "ＭＳ ゴシック" 13 pixels high at 96 DPI, Shift-JIS
// character set, at that DPI.
UniqueFont CreateDesignFont(UINT dpi, bool underline = false);

} // namespace morunata::win
