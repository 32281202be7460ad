/*
 * Shows the about box as a modal dialog and opens its two links through the shell. ShowInfoBox
 * keeps an InfoBox on its stack and passes its address to WM_INITDIALOG, which stores it in the
 * window for the later messages. Init then lays out the controls, and InfoProc colours the links,
 * reacts to clicks and rebuilds fonts and glyph for a new DPI. The fonts and the glyph live in the
 * InfoBox, so they outlast the controls that draw with them.
 */
#include "info_dialog.h"

#include "app/error.h"
#include "app/info_texts.h"
#include "dialog_template.h"
#include "dpi.h"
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

// The state of one showing of the box. The dpi is the one the controls are laid out for now, which
// the next rescale needs as its starting point; url and mail let InfoProc tell the links from the
// other labels.
struct InfoBox {
    explicit InfoBox(HWND o)
        : owner(o)
    {
    }
    HWND owner;
    UINT dpi = kDesignDpi;
    UniqueFont font;
    UniqueFont linkFont;
    UniqueIcon okGlyph;
    HWND url = nullptr;
    HWND mail = nullptr;
};

// Centres by the outer rectangles, so the box must have its final size before the call. An owner
// from 100 to 900 and a box 300 wide give 100 + (800 - 300) / 2 = 350. A box larger than the owner
// sticks out evenly on both sides.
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

// A label's width in designed pixels for its text in the box's font.
int DesignWidth(HWND d, HFONT font, const std::wstring& text)
{
    HDC dc = GetDC(d);
    SIZE size {};
    {
        // The inner block ends the selection before the DC is released.
        Selected selected(dc, font);
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    }
    ReleaseDC(d, dc);
    UINT dpi = WindowDpi(d);
    // CreateControl scales this width up again, and the two roundings can lose a pixel. At 168 DPI
    // a text 104 wide gives 59, which scales back to 103 and would cut the text; with the 1 added,
    // 60 gives 105.
    return MulDiv(size.cx, static_cast<int>(kDesignDpi), static_cast<int>(dpi)) + 1;
}

void Init(HWND d, InfoBox& box)
{
    UINT dpi = WindowDpi(d);
    box.dpi = dpi;
    box.font = CreateDesignFont(dpi);
    box.linkFont = CreateDesignFont(dpi, true);
    HFONT font = box.font.get();
    SetWindowTextW(d, Utf8ToWide(kApplicationTitle).c_str());
    // Before any control is made and before CentreOver, which reads the resulting size.
    SetClientSize(d, kClientWidth, kClientHeight);

    HWND icon = CreateControl(d, L"STATIC", L"", SS_ICON | SS_REALSIZEIMAGE, kIdIcon, 8, 8, 32, 32, font);
    int iconSize = Scaled(32, dpi);
    // LR_SHARED leaves the icon to the system, so InfoBox holds no handle to free for it, unlike
    // the OK glyph.
    auto appIcon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, iconSize, iconSize, LR_SHARED));
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(appIcon), 0);

    std::wstring exeName = ExeFileNameWide();
    std::wstring credit = Utf8ToWide(InfoCredit());
    // Labels sized to their text.
    CreateControl(
        d, L"STATIC", exeName.c_str(), SS_NOPREFIX, kIdExeName, 48, 8, DesignWidth(d, font, exeName), 13, font);
    // A credit line longer than the room beside OK passes under the button,
    // which stays whole.
    CreateControl(d, L"STATIC", credit.c_str(), SS_NOPREFIX | WS_CLIPSIBLINGS, kIdComment, 48, 24,
        DesignWidth(d, font, credit), 13, font);
    HWND ok = CreateControl(d, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 216, 8, 75, 25, font);
    box.okGlyph = CreateGlyphIcon(Glyph::Ok, Scaled(kGlyphSize, dpi));
    SendMessageW(ok, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(box.okGlyph.get()));

    // The lower band: captions right-aligned against the links. A link too
    // long for its place is shortened in the middle, never cut mid-character.
    const int band = 44;
    // SS_NOTIFY makes a label send STN_CLICKED, without which a click on a link would do nothing;
    // SS_NOPREFIX shows an & in an address as it is.
    const DWORD link = SS_NOTIFY | SS_CENTERIMAGE | SS_NOPREFIX | SS_PATHELLIPSIS;
    // The two rows take 49 to 69 and 69 to 89 of the 94 pixels of client height. The links run
    // from 70 to 291, ending flush with the OK button (216 + 75).
    CreateControl(d, L"STATIC", L"WEBURL:", SS_RIGHT | SS_CENTERIMAGE, -1, 5, band + 5, 55, 20, font);
    CreateControl(d, L"STATIC", L"E-MAIL:", SS_RIGHT | SS_CENTERIMAGE, -1, 5, band + 25, 55, 20, font);
    box.url = CreateControl(d, L"STATIC", MessageToWide(HomePageShown()).c_str(), link, kIdURL, 65 + 5, band + 5, 221,
        20, box.linkFont.get());
    box.mail = CreateControl(d, L"STATIC", Utf8ToWide(InfoMailAddress()).c_str(), link, kIdMail, 65 + 5, band + 25, 221,
        20, box.linkFont.get());
    CentreOver(d, box.owner);
    SetFocus(GetDlgItem(d, IDOK));
}

INT_PTR CALLBACK InfoProc(HWND d, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer; messages can arrive before that, hence the
    // checks of box below.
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
        // For this message a dialog procedure returns the brush itself, not through
        // DWLP_MSGRESULT. A system colour brush is not to be deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
        if (box && (reinterpret_cast<HWND>(wParam) == box->url || reinterpret_cast<HWND>(wParam) == box->mail)) {
            SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
            // The TRUE returned below says only that the message was handled; its real result goes
            // here and stops the default processing from setting the arrow again.
            SetWindowLongPtrW(d, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        break;
    case WM_DPICHANGED:
        if (box) {
            UINT dpi = HIWORD(wParam);
            UniqueFont font = CreateDesignFont(dpi);
            // Gives every child the plain new font, the links too. Only then may the assignments
            // below free the old fonts, as no control uses them any more; the links get their
            // underlined font back last.
            RescaleChildren(d, box->dpi, dpi, font.get(), *reinterpret_cast<const RECT*>(lParam));
            box->font = std::move(font);
            box->linkFont = CreateDesignFont(dpi, true);
            SendMessageW(box->url, WM_SETFONT, reinterpret_cast<WPARAM>(box->linkFont.get()), TRUE);
            SendMessageW(box->mail, WM_SETFONT, reinterpret_cast<WPARAM>(box->linkFont.get()), TRUE);
            box->okGlyph = CreateGlyphIcon(Glyph::Ok, Scaled(kGlyphSize, dpi));
            SendDlgItemMessageW(d, IDOK, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(box->okGlyph.get()));
            box->dpi = dpi;
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL: // Escape
            // The button's id becomes the result of ShowInfoBox: IDOK or IDCANCEL.
            EndDialog(d, LOWORD(wParam));
            return TRUE;
        case kIdURL:
            if (HIWORD(wParam) == STN_CLICKED)
                ShellOpen(box->owner, HomePageLink());
            return TRUE;
        case kIdMail:
            if (HIWORD(wParam) == STN_CLICKED)
                ShellOpen(box->owner, MailLink(InfoMailAddress(), WideToUtf8(ExeFileNameWide())));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

std::string HomePageLink()
{
    // A page without a scheme or a drive is a file beside the exe.
    std::string page = InfoHomePage();
    // A colon covers both "C:\page.htm" and a link with a scheme, and a leading double backslash
    // is a network path. "README.txt" has neither, so the exe's folder is put before it. An empty
    // setting stays empty.
    bool absolute = page.find(':') != std::string::npos || page.rfind("\\\\", 0) == 0;
    return absolute || page.empty() ? page : ExeFolder() + page;
}

std::string HomePageShown()
{
    std::string link = HomePageLink();
    if (link.size() < 2 || link[1] != ':')
        return link;
    // A local file shows as the link a browser would show.
    for (char& c : link)
        if (c == '\\')
            c = '/';
    return "file:///" + link;
}

void ShellOpen(HWND owner, const std::string& target)
{
    // No verb: the shell's default. The result is not looked at.
    ShellExecuteW(owner, nullptr, MessageToWide(target).c_str(), nullptr, nullptr, SW_SHOW);
}

int ShowInfoBox(HWND owner)
{
    InfoBox box(owner);
    DialogTemplate t(kStyle, kExStyle);
    return static_cast<int>(
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), owner, InfoProc, reinterpret_cast<LPARAM>(&box)));
}

} // namespace morunata::win
