#include "dpi.h"

#include "app/main_menu.h"

namespace morunata::win {

namespace {

// The per-monitor functions came with Windows 10; on older systems the
// system DPI is every monitor's.
template <typename F> F User32(const char* name)
{
    static HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

} // namespace

UINT SystemDpi()
{
    using GetDpiForSystemFn = UINT(WINAPI*)();
    static auto getDpiForSystem = User32<GetDpiForSystemFn>("GetDpiForSystem");
    if (getDpiForSystem)
        return getDpiForSystem();
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

UINT WindowDpi(HWND wnd)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static auto getDpiForWindow = User32<GetDpiForWindowFn>("GetDpiForWindow");
    if (wnd && getDpiForWindow) {
        if (UINT dpi = getDpiForWindow(wnd))
            return dpi;
    }
    return SystemDpi();
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, bool menu, DWORD exStyle, UINT dpi)
{
    using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static auto adjust = User32<AdjustFn>("AdjustWindowRectExForDpi");
    if (!adjust || !adjust(&rect, style, menu, exStyle, dpi))
        AdjustWindowRectEx(&rect, style, menu, exStyle);
}

UniqueFont CreateDesignFont(UINT dpi, bool underline)
{
    // WORKAROUND: where "ＭＳ ゴシック" is not installed (Wine with IPA Gothic),
    // the Shift-JIS character set makes the font mapper pick a Japanese face.
    return UniqueFont(CreateFontW(-Scaled(kDesignFontPixels, dpi), 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE,
        SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
        L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF"));
}

} // namespace morunata::win
