// Hidden top-level windows that bind one object's message method: extended
// style WS_EX_TOOLWINDOW, style WS_POPUP, no parent, zero size, empty title,
// never shown. Every message reaches the method as a TMessage whose Result is
// preset to 0; Result goes back to the sender.
#pragma once

#include <functional>
#include <windows.h>

namespace morunata::win {

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

using TWndMethod = std::function<void(TMessage&)>;

// The window lives until DeallocateHWnd; the method must outlive it.
HWND AllocateHWnd(TWndMethod method);
// Destroys the window and releases the binding: no message reaches the
// method afterwards.
void DeallocateHWnd(HWND wnd);

} // namespace morunata::win
