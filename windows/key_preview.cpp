#include "key_preview.h"

namespace morunata::win {

TShiftState ShiftNow()
{
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        s |= ssShift;
    if (GetKeyState(VK_MENU) < 0)
        s |= ssAlt;
    if (GetKeyState(VK_CONTROL) < 0)
        s |= ssCtrl;
    return s;
}

TKeyPreview::TKeyPreview(HWND window, HACCEL accel, KeyProc onKey)
    : FWindow(window)
    , FAccel(accel)
    , FOnKey(std::move(onKey))
{
}

bool TKeyPreview::Take(MSG& msg)
{
    // WORKAROUND: default processing takes an Alt release to the menu bar
    // unless it saw another key while Alt was down. After an Alt shortcut
    // (PLAY is Alt+BkSp) it has not: the accelerator took that key. Wine then
    // opens the menu, which eats the next key (Escape), so the Alt release
    // (WM_SYSKEYUP, or WM_KEYUP under Wine) of a shortcut is not passed on.
    if ((msg.message == WM_SYSKEYUP || msg.message == WM_KEYUP) && msg.wParam == VK_MENU && FAltShortCutDown) {
        FAltShortCutDown = false;
        return true;
    }
    if ((msg.message == WM_SYSKEYDOWN || msg.message == WM_KEYDOWN) && msg.wParam == VK_MENU)
        FAltShortCutDown = false;
    // Shortcuts act only while the main window is active, and go no further.
    if (FAccel && GetActiveWindow() == FWindow && TranslateAcceleratorW(FWindow, FAccel, &msg)) {
        if (msg.message == WM_SYSKEYDOWN)
            FAltShortCutDown = true;
        return true;
    }
    // Key preview: the window sees every key before the focused control.
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
        FOnKey(static_cast<std::uint16_t>(msg.wParam), ShiftNow());
    return false;
}

} // namespace morunata::win
