/*
 * Carries check box states, hot keys and window bounds between live Win32 windows and the plain
 * integers of the form store. Values and bounds are not cached: getters ask the control or window,
 * and setters write straight to it. The four bounds setters share Move, which takes a whole
 * rectangle, so each first reads the other three values back through Bounds.
 */
#include "stored_window.h"

#include <climits>
#include <commctrl.h>

namespace morunata::win {

// The modifier bits differ between the two forms, so each is mapped singly: Ctrl+A comes in as
// $0241 and leaves as $4041.
TShortCut HotKeyToShortCut(WORD hotKey)
{
    BYTE flags = HIBYTE(hotKey);
    TShortCut value = LOBYTE(hotKey);
    if (flags & HOTKEYF_SHIFT)
        value |= scShift;
    if (flags & HOTKEYF_CONTROL)
        value |= scCtrl;
    if (flags & HOTKEYF_ALT)
        value |= scAlt;
    return value;
}

WORD ShortCutToHotKey(TShortCut value)
{
    BYTE flags = 0;
    if (value & scShift)
        flags |= HOTKEYF_SHIFT;
    if (value & scCtrl)
        flags |= HOTKEYF_CONTROL;
    if (value & scAlt)
        flags |= HOTKEYF_ALT;
    // The mask drops the modifier bits of value, which flags now carries: $4041 gives $0241.
    return MAKEWORD(value & 0xFF, flags);
}

int StoredCheckBox::Value() const
{
    // An indeterminate box counts as 0.
    return SendMessageW(FControl, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void StoredCheckBox::SetValue(int checked)
{
    SendMessageW(FControl, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int StoredHotKey::Value() const
{
    return HotKeyToShortCut(LOWORD(SendMessageW(FControl, HKM_GETHOTKEY, 0, 0)));
}

void StoredHotKey::SetValue(int value)
{
    SendMessageW(FControl, HKM_SETHOTKEY, ShortCutToHotKey(static_cast<TShortCut>(value)), 0);
}

RECT StoredWindow::Bounds() const
{
    RECT r {};
    // A minimised window reports its icon's place; its bounds are the normal ones.
    if (IsIconic(FWindow)) {
        WINDOWPLACEMENT wp {};
        // GetWindowPlacement needs the length set beforehand.
        wp.length = sizeof wp;
        GetWindowPlacement(FWindow, &wp);
        return wp.rcNormalPosition;
    }
    GetWindowRect(FWindow, &r);
    return r;
}

void StoredWindow::Move(int left, int top, int width, int height)
{
    // Changing the bounds neither raises nor activates the window; SWP_NOZORDER makes the null
    // second argument ignored.
    SetWindowPos(FWindow, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

BOOL CALLBACK AddScreen(HMONITOR monitor, HDC, LPRECT, LPARAM param)
{
    MONITORINFO info {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcWork;
        // The right and bottom edges are exclusive, so plain differences give the size.
        reinterpret_cast<std::vector<morunata::Bounds>*>(param)->push_back(
            morunata::Bounds { r.left, r.top, r.right - r.left, r.bottom - r.top });
    }
    // TRUE keeps the enumeration going, so a monitor that gives no information is merely left out.
    return TRUE;
}

} // namespace

std::vector<morunata::Bounds> StoredWindow::Screens() const
{
    std::vector<morunata::Bounds> screens;
    // The callback runs before this call returns, so passing the local vector's address is sound.
    EnumDisplayMonitors(nullptr, nullptr, AddScreen, reinterpret_cast<LPARAM>(&screens));
    return screens;
}

SizeLimits StoredWindow::Limits() const
{
    MINMAXINFO info {};
    // These presets stand as "no limit" where the window leaves the fields alone.
    info.ptMinTrackSize = POINT { 1, 1 };
    info.ptMaxTrackSize = POINT { INT_MAX, INT_MAX };
    SendMessageW(FWindow, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return SizeLimits { static_cast<int>(info.ptMinTrackSize.x), static_cast<int>(info.ptMinTrackSize.y),
        static_cast<int>(info.ptMaxTrackSize.x), static_cast<int>(info.ptMaxTrackSize.y) };
}

void StoredWindow::SetTop(int v)
{
    Move(Left(), v, Width(), Height());
}
void StoredWindow::SetLeft(int v)
{
    Move(v, Top(), Width(), Height());
}
void StoredWindow::SetWidth(int v)
{
    Move(Left(), Top(), v, Height());
}
void StoredWindow::SetHeight(int v)
{
    Move(Left(), Top(), Width(), v);
}

} // namespace morunata::win
