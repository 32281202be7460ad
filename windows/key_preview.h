// The main window sees every key of its message loop first: shortcuts, then
// the form's key preview, before the focused control.
#pragma once

#include "settings/shortcut.h"

#include <functional>
#include <windows.h>

namespace morunata::win {

// The Shift, Alt and Ctrl keys held now.
TShiftState ShiftNow();

class TKeyPreview {
public:
    using KeyProc = std::function<void(std::uint16_t key, TShiftState shift)>;
    TKeyPreview(HWND window, HACCEL accel, KeyProc onKey);

    // True when the message was taken (a shortcut, or the Alt release after
    // one) and must go no further.
    bool Take(MSG& msg);

private:
    HWND FWindow;
    HACCEL FAccel;
    KeyProc FOnKey;
    bool FAltShortCutDown = false; // an Alt shortcut ran; its Alt release is ours
};

} // namespace morunata::win
