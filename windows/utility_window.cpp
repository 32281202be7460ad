#include "utility_window.h"

#include "error_box.h"

namespace morunata::win {

namespace {

const wchar_t kClassName[] = L"MorunataUtilityWindow";

LRESULT CALLBACK UtilityWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!method)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    TMessage message { msg, wParam, lParam, 0 };
    // An error must not unwind through the system's dispatch; it ends the
    // method here and is reported like any error of an event handler.
    ReportErrors([&] { (*method)(message); });
    return message.Result;
}

ATOM RegisterUtilityClass()
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = UtilityWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
}

} // namespace

HWND AllocateHWnd(TWndMethod method)
{
    static const ATOM atom = RegisterUtilityClass();
    (void)atom;
    HWND wnd = CreateWindowExW(
        WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (wnd)
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(std::move(method))));
    return wnd;
}

void DeallocateHWnd(HWND wnd)
{
    if (!wnd)
        return;
    auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    // Unbind first: the messages of the destruction itself go to the default.
    SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    DestroyWindow(wnd);
    delete method;
}

} // namespace morunata::win
