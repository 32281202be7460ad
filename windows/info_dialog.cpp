#include "info_dialog.h"

#include "app/error.h"
#include "app/info_texts.h"
#include "dialog_template.h"
#include "main_window.h"
#include "program_folder.h"
#include "tool_glyphs.h"
#include "win_text.h"

#include <shellapi.h>

namespace morunata::win {

namespace {

const DWORD kStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_3DLOOK; // no system menu: no close button
const DWORD kExStyle = WS_EX_DLGMODALFRAME;
const int kClientWidth = 296;
const int kClientHeight = 94;
const int kIdIcon = 100, kIdExeName = 101, kIdComment = 102, kIdURL = 103, kIdMail = 104;

struct InfoBox {
    HWND owner;
    HFONT font = nullptr;
    HFONT linkFont = nullptr;
    HICON okGlyph = nullptr;
    HWND url = nullptr;
    HWND mail = nullptr;
};

void CentreOver(HWND wnd, HWND owner)
{
    RECT o, r;
    GetWindowRect(owner, &o);
    GetWindowRect(wnd, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    int left = o.left + ((o.right - o.left) - w) / 2;
    int top = o.top + ((o.bottom - o.top) - h) / 2;
    SetWindowPos(wnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Init(HWND d, InfoBox& box)
{
    box.font = CreateDesignFont();
    box.linkFont = CreateDesignFont(true);
    SetWindowTextW(d, Utf8ToWide(kApplicationTitle).c_str());
    SetClientSize(d, kClientWidth, kClientHeight);

    HWND icon = CreateControl(d, L"STATIC", L"", SS_ICON | SS_REALSIZEIMAGE, kIdIcon, 8, 8, 32, 32, box.font);
    auto appIcon
        = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_SHARED));
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(appIcon), 0);

    std::wstring exeName = ExeFileNameWide();
    std::wstring credit = Utf8ToWide(InfoCredit());
    // Labels sized to their text.
    HDC dc = GetDC(d);
    HGDIOBJ old = SelectObject(dc, box.font);
    SIZE exeSize {}, creditSize {};
    GetTextExtentPoint32W(dc, exeName.c_str(), static_cast<int>(exeName.size()), &exeSize);
    GetTextExtentPoint32W(dc, credit.c_str(), static_cast<int>(credit.size()), &creditSize);
    SelectObject(dc, old);
    ReleaseDC(d, dc);
    CreateControl(d, L"STATIC", exeName.c_str(), SS_NOPREFIX, kIdExeName, 48, 8, exeSize.cx, 13, box.font);
    // A credit line longer than the room beside OK passes under the button,
    // which stays whole.
    CreateControl(
        d, L"STATIC", credit.c_str(), SS_NOPREFIX | WS_CLIPSIBLINGS, kIdComment, 48, 24, creditSize.cx, 13, box.font);
    HWND ok = CreateControl(d, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 216, 8, 75, 25, box.font);
    box.okGlyph = CreateGlyphIcon(Glyph::Ok);
    SendMessageW(ok, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(box.okGlyph));

    // The lower band: captions right-aligned against the links.
    const int band = 44;
    CreateControl(d, L"STATIC", L"WEBURL:", SS_RIGHT | SS_CENTERIMAGE, -1, 5, band + 5, 55, 20, box.font);
    CreateControl(d, L"STATIC", L"E-MAIL:", SS_RIGHT | SS_CENTERIMAGE, -1, 5, band + 25, 55, 20, box.font);
    box.url = CreateControl(d, L"STATIC", Utf8ToWide(InfoHomePage()).c_str(), SS_NOTIFY | SS_CENTERIMAGE | SS_NOPREFIX,
        kIdURL, 65 + 5, band + 5, 221, 20, box.linkFont);
    box.mail = CreateControl(d, L"STATIC", Utf8ToWide(InfoMailAddress()).c_str(),
        SS_NOTIFY | SS_CENTERIMAGE | SS_NOPREFIX, kIdMail, 65 + 5, band + 25, 221, 20, box.linkFont);
    CentreOver(d, box.owner);
    SetFocus(GetDlgItem(d, IDOK));
}

INT_PTR CALLBACK InfoProc(HWND d, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* box = reinterpret_cast<InfoBox*>(GetWindowLongPtrW(d, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(d, DWLP_USER, lParam);
        Init(d, *reinterpret_cast<InfoBox*>(lParam));
        return FALSE; // the focus is set
    case WM_CTLCOLORSTATIC: {
        auto dc = reinterpret_cast<HDC>(wParam);
        auto control = reinterpret_cast<HWND>(lParam);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc,
            (box && (control == box->url || control == box->mail)) ? RGB(0, 0, 255) : GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
        if (box && (reinterpret_cast<HWND>(wParam) == box->url || reinterpret_cast<HWND>(wParam) == box->mail)) {
            SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
            SetWindowLongPtrW(d, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL: // Escape
            EndDialog(d, LOWORD(wParam));
            return TRUE;
        case kIdURL:
            if (HIWORD(wParam) == STN_CLICKED)
                ShellOpen(box->owner, InfoHomePage());
            return TRUE;
        case kIdMail:
            if (HIWORD(wParam) == STN_CLICKED)
                ShellOpen(box->owner, MailLink(InfoMailAddress(), WideToUtf8(ExeFileNameWide())));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        if (box) {
            DeleteObject(box->font);
            DeleteObject(box->linkFont);
            DestroyIcon(box->okGlyph);
        }
        break;
    }
    return FALSE;
}

} // namespace

void ShellOpen(HWND owner, const std::string& target)
{
    // No verb: the shell's default. The result is not looked at.
    ShellExecuteA(owner, nullptr, target.c_str(), nullptr, nullptr, SW_SHOW);
}

int ShowInfoBox(HWND owner)
{
    InfoBox box { owner };
    DialogTemplate t(kStyle, kExStyle);
    return static_cast<int>(
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), owner, InfoProc, reinterpret_cast<LPARAM>(&box)));
}

} // namespace morunata::win
