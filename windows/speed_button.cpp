/*
 * Implements the flat tool button as a window class of its own. Each button keeps a ButtonState in
 * its window's user data, made at WM_NCCREATE and deleted at WM_NCDESTROY. Mouse messages change
 * hot and down and ask for a repaint, Paint draws from these two, and a release inside the button
 * tells the parent.
 */
#include "speed_button.h"

#include "dpi.h"

namespace morunata::win {

namespace {

const wchar_t kClassName[] = L"MorunataSpeedButton";

struct ButtonState {
    Glyph glyph;
    bool hot = false;
    bool down = false;
};

// Null before WM_NCCREATE and after WM_NCDESTROY, which is why the handlers test it.
ButtonState* State(HWND wnd)
{
    return reinterpret_cast<ButtonState*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

bool Inside(HWND wnd, LPARAM lParam)
{
    RECT r;
    GetClientRect(wnd, &r);
    // With the mouse captured, positions left of or above the button are negative; the cast to
    // short keeps 0xFFFB as -5 instead of 65531.
    POINT p { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
    return PtInRect(&r, p) != 0;
}

void Paint(HWND wnd, ButtonState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    RECT r;
    GetClientRect(wnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // While the button is held, moving off it lifts the pressed look and moving back restores it,
    // matching whether a release there would click.
    bool pressed = s.down && s.hot;
    if (pressed)
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    else if (s.hot)
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    UINT dpi = WindowDpi(wnd);
    int size = Scaled(kGlyphSize, dpi);
    int offset = pressed ? Scaled(1, dpi) : 0;
    // Centred, and moved down and right while pressed: a glyph of 16 in a width of 24 starts at 4,
    // or at 5 with an offset of 1.
    DrawGlyph(dc, s.glyph, (r.right - size) / 2 + offset, (r.bottom - size) / 2 + offset, size);
    EndPaint(wnd, &ps);
}

LRESULT CALLBACK SpeedButtonProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ButtonState* s = State(wnd);
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* state = new ButtonState { static_cast<Glyph>(reinterpret_cast<INT_PTR>(cs->lpCreateParams)) };
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        break;
    }
    case WM_NCDESTROY:
        delete s;
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        break;
    case WM_PAINT:
        if (s) {
            Paint(wnd, *s);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (s) {
            bool inside = Inside(wnd, lParam);
            if (inside != s->hot) {
                s->hot = inside;
                InvalidateRect(wnd, nullptr, FALSE);
            }
            if (inside) {
                // A request for WM_MOUSELEAVE holds for one leave only, so it is renewed on each
                // move inside.
                TRACKMOUSEEVENT t { sizeof t, TME_LEAVE, wnd, 0 };
                TrackMouseEvent(&t);
            }
        }
        return 0;
    case WM_MOUSELEAVE:
        // During a press the capture keeps the moves coming, and WM_MOUSEMOVE looks after hot.
        if (s && s->hot && !s->down) {
            s->hot = false;
            InvalidateRect(wnd, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick presses arrives as a double click; taking it as a
    // press makes both count.
    case WM_LBUTTONDBLCLK:
        if (s) {
            s->down = true;
            s->hot = true;
            SetCapture(wnd);
            InvalidateRect(wnd, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s && s->down) {
            bool clicked = Inside(wnd, lParam);
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler
            // would otherwise treat the press as lost.
            s->down = false;
            ReleaseCapture();
            InvalidateRect(wnd, nullptr, FALSE);
            // Sent last, with the state already settled, because the parent's handler may run for
            // long or open a dialog. s is not used afterwards.
            if (clicked)
                SendMessageW(GetParent(wnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), BN_CLICKED),
                    reinterpret_cast<LPARAM>(wnd));
        }
        return 0;
    // Another window took the mouse during a press: the press ends without a click.
    case WM_CAPTURECHANGED:
        if (s && s->down) {
            s->down = false;
            InvalidateRect(wnd, nullptr, FALSE);
        }
        return 0;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

ATOM RegisterSpeedButton()
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = SpeedButtonProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
}

} // namespace

// Position and size are in pixels, already scaled by the caller. For a child window the menu
// argument holds the id, and the glyph travels as the creation parameter to WM_NCCREATE.
HWND CreateSpeedButton(HWND parent, int id, Glyph glyph, int left, int top, int width, int height)
{
    static const ATOM atom = RegisterSpeedButton();
    (void)atom;
    return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, left, top, width, height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
        reinterpret_cast<void*>(static_cast<INT_PTR>(glyph)));
}

} // namespace morunata::win
