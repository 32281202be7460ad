#include "clip_list.h"

#include "dpi.h"
#include "error_box.h"
#include "key_preview.h"
#include "win_text.h"

#include <commctrl.h>
#include <cstring>

namespace morunata::win {

TClipList::TClipList(HWND parent, int id, HFONT font)
{
    FHandle = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_NOTIFY
            | LBS_NOINTEGRALHEIGHT,
        0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SetWindowSubclass(FHandle, Proc, 1, reinterpret_cast<DWORD_PTR>(this));
    Rescale(font, WindowDpi(parent));
}

TClipList::~TClipList()
{
    if (IsWindow(FHandle))
        RemoveWindowSubclass(FHandle, Proc, 1);
}

void TClipList::Rescale(HFONT font, UINT dpi)
{
    int rowHeight = Scaled(kRowHeight, dpi);
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, rowHeight);
    FRows
        = std::make_unique<TRowBuffer>(font, GetSystemMetrics(SM_CXVIRTUALSCREEN), rowHeight, Scaled(kRowIndent, dpi));
}

void TClipList::DrawItem(const DRAWITEMSTRUCT& item)
{
    bool focused = (item.itemState & ODS_FOCUS) != 0;
    if (item.itemID == static_cast<UINT>(-1) || !FForm || static_cast<int>(item.itemID) >= FForm->ClipCount()) {
        // An empty list with the focus: its first row's place.
        FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_WINDOW));
    } else {
        int index = static_cast<int>(item.itemID);
        const std::string_view clip = FForm->LBData(index);
        // The row's head, then as much of the entry as a row can show.
        std::wstring text = Utf8ToWide(ClipRowText(index, clip, 0))
            + ClipToWide(std::string(clip.substr(0, kRowTextBytes)), clip.size() > kRowTextBytes);
        FRows->DrawRow(item.hDC, item.rcItem, text, (item.itemState & ODS_SELECTED) != 0);
    }
    if (focused)
        DrawFocusRect(item.hDC, &item.rcItem);
}

LRESULT CALLBACK TClipList::Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
{
    bool handled = false;
    LRESULT result = reinterpret_cast<TClipList*>(self)->Message(msg, wParam, lParam, handled);
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(wnd, Proc, 1);
    return handled ? result : DefSubclassProc(wnd, msg, wParam, lParam);
}

LRESULT TClipList::Message(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    if (!FForm)
        return 0;
    switch (msg) {
    case WM_KEYDOWN:
        // Not consumed: the list's own key handling follows.
        ReportErrors([&] { FForm->LBKeyDown(static_cast<std::uint16_t>(wParam), ShiftNow()); });
        return 0;
    case WM_CHAR:
        handled = true;
        Char(static_cast<wchar_t>(wParam));
        return 0;
    case LB_GETTEXTLEN:
    case LB_GETTEXT: {
        handled = true;
        // The list holds no strings. Another thread or program gets no
        // answer: its buffer is sized for what a list without strings keeps
        // (one pointer), and a row would overrun it.
        int index = static_cast<int>(wParam);
        if (InSendMessage() || index < 0 || index >= FForm->ClipCount())
            return LB_ERR;
        std::wstring text = ClipToWide(std::string(FForm->LBData(index)));
        // Our own callers size the buffer by LB_GETTEXTLEN first, as the
        // message requires.
        if (msg == LB_GETTEXT) {
            if (!lParam)
                return LB_ERR;
            std::memcpy(reinterpret_cast<wchar_t*>(lParam), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        }
        return static_cast<LRESULT>(text.size());
    }
    }
    return 0;
}

void TClipList::Char(wchar_t ch)
{
    if (ch < 32 && ch != VK_BACK)
        return;
    // Type-ahead: the search text is dropped when 500 ms or more pass between
    // two keys. No search handler is set, so a search finds nothing; a key
    // that leaves the text empty selects the first row.
    DWORD now = GetTickCount();
    if (!FHaveKeyTime || now - FLastKeyTime >= 500)
        FSearch.clear();
    FLastKeyTime = now;
    FHaveKeyTime = true;
    if (ch == VK_BACK) {
        if (!FSearch.empty())
            FSearch.pop_back();
    } else {
        FSearch += ch;
    }
    if (FSearch.empty())
        ReportErrors([this] { FForm->LBSearchCleared(); });
}

} // namespace morunata::win
