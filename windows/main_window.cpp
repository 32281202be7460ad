#include "main_window.h"

#include "app/error.h"
#include "conf_dialog.h"
#include "error_box.h"
#include "info_dialog.h"
#include "program_folder.h"
#include "speed_button.h"
#include "win_clipboard.h"
#include "win_text.h"

#include <commctrl.h>
#include <commdlg.h>
#include <cstring>
#include <shellapi.h>
#include <vector>

namespace morunata::win {

namespace {

const wchar_t kClassName[] = L"MorunataMainWindow";
const int kToolBarHeight = 35;
const int kStatusHeight = 18;
const int kMinClientWidth = 200;
const int kMinListHeight = 20;
const DWORD kMainStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

struct ToolButton {
    int id;
    Glyph glyph;
    int left;
    const char* hint;
};

const ToolButton kToolButtons[] = {
    { idSP1, Glyph::First, 5, "リストの一番最初のテキストを選択状態にします。" },
    { idSP2, Glyph::Last, 30, "リストの一番最後のテキストを選択状態にします。" },
    { idSP3, Glyph::Play, 60, "普通に再生します。" },
    { idSP4, Glyph::Record, 85, "録文字を開始します。" },
    { idSP5, Glyph::Stop, 110, "再生も録文字もともに停止します。" },
    { idSP6, Glyph::Exit, 140, "終了します。" },
};

struct MenuEntry {
    int id; // 0: separator
    const char* caption;
    TShortCut shortCut;
};

const MenuEntry kFileMenu[] = {
    { idOpen, "OPEN", kShortCutOpen },
    { idSave, "SAVE", kShortCutSave },
    { idExit, "EXIT", 0 },
};
const MenuEntry kClipMenu[] = {
    { idRecord, "RECORD", kShortCutRecord },
    { idPlay, "PLAY", kShortCutPlay },
    { idStop, "STOP", kShortCutStop },
    { 0, nullptr, 0 },
    { idFirst, "FIRST", 0 },
    { idLast, "LAST", 0 },
    { idClear, "CLEAR", 0 },
    { 0, nullptr, 0 },
    { idCRLF, "WITH CRLF", 0 },
};
const MenuEntry kMiscMenu[] = {
    { idConf, "CONF", kShortCutConf },
    { idInfo, "INFO", kShortCutInfo },
    { idFLDR, "FLDR", kShortCutFLDR },
};

// The menu's access key: the first letter of each caption, free among its
// siblings in every menu of this window.
std::wstring MenuText(const char* caption, TShortCut shortCut)
{
    std::string text = std::string("&") + caption;
    if (shortCut)
        text += "\t" + ShortCutToText(shortCut);
    return Utf8ToWide(text);
}

ACCEL ToAccel(TShortCut value, int id)
{
    BYTE virt = FVIRTKEY;
    if (value & scShift)
        virt |= FSHIFT;
    if (value & scCtrl)
        virt |= FCONTROL;
    if (value & scAlt)
        virt |= FALT;
    return ACCEL { virt, static_cast<WORD>(value & 0xFF), static_cast<WORD>(id) };
}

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

ATOM RegisterMainClass(WNDPROC proc)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hIconSm = static_cast<HICON>(LoadImageW(wc.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
}

// Shows a common file dialog proposing fileName (cut to fit its buffer).
// The confirmed path, or nothing on cancel; flags comes back as the dialog
// left them.
std::optional<std::string> RunFileDialog(
    BOOL(WINAPI* show)(LPOPENFILENAMEA), HWND owner, const std::string& fileName, DWORD& flags)
{
    std::vector<char> buffer(32768);
    std::size_t n = fileName.size() < buffer.size() - 1 ? fileName.size() : buffer.size() - 1;
    std::memcpy(buffer.data(), fileName.data(), n);
    buffer[n] = '\0';
    OPENFILENAMEA ofn {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.Flags = flags;
    if (!show(&ofn))
        return std::nullopt;
    flags = ofn.Flags;
    return std::string(buffer.data());
}

} // namespace

HFONT CreateDesignFont(bool underline)
{
    // WORKAROUND: where "ＭＳ ゴシック" is not installed (Wine with IPA Gothic),
    // the Shift-JIS character set makes the font mapper pick a Japanese face.
    return CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF");
}

TMainWindow::TMainWindow(ClipboardSystem& clipboard)
    : FClipboard(clipboard)
    , FOpenFlags(
          OFN_READONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON | OFN_ENABLESIZING | OFN_EXPLORER)
{
}

TMainWindow::~TMainWindow()
{
    Destroy();
}

void TMainWindow::Create()
{
    static const ATOM atom = RegisterMainClass(WndProcThunk);
    (void)atom;
    FFont = CreateDesignFont();
    CreateMenuBar();
    // The designed outer bounds; the stored ones replace them at show.
    FHandle = CreateWindowExW(
        0, kClassName, L"MainForm", kMainStyle, 419, 225, 208, 200, nullptr, FMenu, GetModuleHandleW(nullptr), this);
    if (!FHandle)
        throw Error(SysErrorMessage(GetLastError()));
    SetErrorBoxOwner(FHandle);
    CreateChildren();
    FStored = std::make_unique<StoredWindow>("MainForm", FHandle);
    FRowBuffer = std::make_unique<TRowBuffer>(FFont, GetSystemMetrics(SM_CXSCREEN), kRowHeight);
    FForm = std::make_unique<TMainForm>(*this, FClipboard);
    ReportErrors([this] { FForm->FormCreate(); });
}

void TMainWindow::Show()
{
    // An error in FormShow skips its rest; the window is shown all the same.
    ReportErrors([this] { FForm->FormShow(); });
    ShowWindow(FHandle, SW_SHOW);
    UpdateWindow(FHandle);
    SetForegroundWindow(FHandle);
    SetFocus(FList);
}

void TMainWindow::Destroy()
{
    if (!FHandle)
        return;
    if (FForm)
        ReportErrors([this] { FForm->FormDestroy(); });
    HWND wnd = FHandle;
    DestroyWindow(wnd);
    FHandle = nullptr;
    SetErrorBoxOwner(nullptr);
    FRowBuffer.reset();
    if (FAccel)
        DestroyAcceleratorTable(FAccel);
    FAccel = nullptr;
    if (FFont)
        DeleteObject(FFont);
    FFont = nullptr;
}

void TMainWindow::CreateMenuBar()
{
    std::vector<ACCEL> accels;
    auto fill = [&](const MenuEntry* entries, std::size_t count) {
        HMENU popup = CreatePopupMenu();
        for (std::size_t i = 0; i < count; ++i) {
            const MenuEntry& e = entries[i];
            if (!e.id) {
                AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            std::wstring text = MenuText(e.caption, e.shortCut);
            AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(e.id), text.c_str());
            if (e.shortCut)
                accels.push_back(ToAccel(e.shortCut, e.id));
        }
        return popup;
    };
    FMenu = CreateMenu();
    HMENU file = fill(kFileMenu, std::size(kFileMenu));
    FClipMenu = fill(kClipMenu, std::size(kClipMenu));
    HMENU misc = fill(kMiscMenu, std::size(kMiscMenu));
    AppendMenuW(FMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), MenuText("FILE", 0).c_str());
    AppendMenuW(FMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(FClipMenu), MenuText("CLIP", 0).c_str());
    AppendMenuW(FMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(misc), MenuText("MISC", 0).c_str());

    // WITH CRLF: drawn with a radio bullet, marked at start.
    MENUITEMINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    info.fType = MFT_STRING | MFT_RADIOCHECK;
    info.fState = MFS_CHECKED;
    SetMenuItemInfoW(FClipMenu, idCRLF, FALSE, &info);

    FAccel = CreateAcceleratorTableW(accels.data(), static_cast<int>(accels.size()));
}

void TMainWindow::CreateChildren()
{
    HINSTANCE inst = GetModuleHandleW(nullptr);
    FToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FHandle, nullptr, inst, nullptr);
    SendMessageW(FToolTip, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    for (const ToolButton& b : kToolButtons) {
        HWND button = CreateSpeedButton(FHandle, b.id, b.glyph, b.left, 5, 25, 25);
        std::wstring hint = Utf8ToWide(b.hint);
        TTTOOLINFOW tool {};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = FHandle;
        tool.uId = reinterpret_cast<UINT_PTR>(button);
        tool.lpszText = hint.data();
        SendMessageW(FToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    FList = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_NOTIFY
            | LBS_NOINTEGRALHEIGHT,
        0, kToolBarHeight, 200, 100, FHandle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(idList)), inst, nullptr);
    SendMessageW(FList, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    SendMessageW(FList, LB_SETITEMHEIGHT, 0, kRowHeight);
    SetWindowSubclass(FList, ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
    FStatus = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 200, kStatusHeight,
        FHandle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(idStatus)), inst, nullptr);
    SendMessageW(FStatus, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    Layout();
}

void TMainWindow::Layout()
{
    RECT r;
    GetClientRect(FHandle, &r);
    int w = r.right, h = r.bottom;
    int listHeight = h - kToolBarHeight - kStatusHeight;
    MoveWindow(FList, 0, kToolBarHeight, w, listHeight > 0 ? listHeight : 0, TRUE);
    MoveWindow(FStatus, 0, h - kStatusHeight, w, kStatusHeight, TRUE);
}

LRESULT CALLBACK TMainWindow::WndProcThunk(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY)
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    if (!self || !self->FHandle)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    return self->WndProc(msg, wParam, lParam);
}

LRESULT TMainWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
        if (FList)
            Layout();
        return 0;
    case WM_GETMINMAXINFO: {
        RECT r { 0, 0, kMinClientWidth, kToolBarHeight + kMinListHeight + kStatusHeight };
        AdjustWindowRectEx(&r, kMainStyle, TRUE, 0);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = POINT { r.right - r.left, r.bottom - r.top };
        return 0;
    }
    case WM_COMMAND:
        if (lParam == 0 || HIWORD(wParam) == BN_CLICKED)
            Command(LOWORD(wParam));
        return 0;
    case WM_DRAWITEM:
        DrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_CLOSE:
        Close();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && FList)
            SetFocus(FList);
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // The session ends without a close: keep the list and the settings.
        if (wParam && !FClosed && FForm)
            FForm->SessionEnding();
        return 0;
    }
    return DefWindowProcW(FHandle, msg, wParam, lParam);
}

void TMainWindow::Command(int id)
{
    TMainForm& f = *FForm;
    ReportErrors([&] {
        switch (id) {
        case idOpen:
            f.mnuOpenClick();
            break;
        case idSave:
            f.mnuSaveClick();
            break;
        case idExit:
        case idSP6:
            f.mnuExitClick();
            break;
        case idRecord:
        case idSP4:
            f.mnuRecordClick();
            break;
        case idPlay:
        case idSP3:
            f.mnuPlayClick();
            break;
        case idStop:
        case idSP5:
            f.mnuStopClick();
            break;
        case idFirst:
        case idSP1:
            f.mnuFirstClick();
            break;
        case idLast:
        case idSP2:
            f.mnuLastClick();
            break;
        case idClear:
            f.mnuClearClick();
            break;
        case idCRLF:
            // The item toggles its own mark before the handler runs.
            SetCRLFChecked(!CRLFChecked());
            f.mnuCRLFClick();
            break;
        case idConf:
            f.mnuConfClick();
            break;
        case idInfo:
            f.mnuInfoClick();
            break;
        case idFLDR:
            f.mnuFLDRClick();
            break;
        }
    });
}

void TMainWindow::DrawItem(const DRAWITEMSTRUCT& item)
{
    if (item.CtlID == idStatus) {
        HBRUSH brush = CreateSolidBrush(FStatusColor);
        FillRect(item.hDC, &item.rcItem, brush);
        DeleteObject(brush);
        RECT text = item.rcItem;
        text.left += 10;
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, GetSysColor(COLOR_WINDOWTEXT));
        HGDIOBJ old = SelectObject(item.hDC, FFont);
        std::wstring caption = Utf8ToWide(FStatusText);
        DrawTextW(item.hDC, caption.c_str(), static_cast<int>(caption.size()), &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(item.hDC, old);
        return;
    }
    if (item.CtlID != idList)
        return;
    bool focused = (item.itemState & ODS_FOCUS) != 0;
    if (item.itemID == static_cast<UINT>(-1) || !FForm || static_cast<int>(item.itemID) >= FForm->ClipCount()) {
        // An empty list with the focus: its first row's place.
        FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_WINDOW));
    } else {
        std::string text = FForm->RowText(static_cast<int>(item.itemID));
        FRowBuffer->DrawRow(item.hDC, item.rcItem, text, (item.itemState & ODS_SELECTED) != 0);
    }
    if (focused)
        DrawFocusRect(item.hDC, &item.rcItem);
}

LRESULT CALLBACK TMainWindow::ListProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
{
    bool handled = false;
    LRESULT result = reinterpret_cast<TMainWindow*>(self)->ListMessage(msg, wParam, lParam, handled);
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(wnd, ListProc, 1);
    return handled ? result : DefSubclassProc(wnd, msg, wParam, lParam);
}

LRESULT TMainWindow::ListMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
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
        ListChar(static_cast<wchar_t>(wParam));
        return 0;
    case LB_GETTEXTLEN:
    case LB_GETTEXT: {
        // The list holds no strings; others asking for a row get its entry.
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= FForm->ClipCount())
            return 0;
        handled = true;
        std::wstring text = AnsiToWide(FForm->LBData(index));
        if (msg == LB_GETTEXT && lParam)
            std::memcpy(reinterpret_cast<wchar_t*>(lParam), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        return static_cast<LRESULT>(text.size());
    }
    }
    return 0;
}

void TMainWindow::ListChar(wchar_t ch)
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

bool TMainWindow::PreTranslate(MSG& msg)
{
    if (!FHandle || FClosed || (msg.hwnd != FHandle && !IsChild(FHandle, msg.hwnd)))
        return false;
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
    if (FAccel && GetActiveWindow() == FHandle && TranslateAcceleratorW(FHandle, FAccel, &msg)) {
        if (msg.message == WM_SYSKEYDOWN)
            FAltShortCutDown = true;
        return true;
    }
    // Key preview: the window sees every key before the focused control.
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        auto key = static_cast<std::uint16_t>(msg.wParam);
        ReportErrors([&] { FForm->FormKeyDown(key, ShiftNow()); });
    }
    return false;
}

void TMainWindow::SetCaption(const std::string& caption)
{
    SetWindowTextW(FHandle, Utf8ToWide(caption).c_str());
}

void TMainWindow::SetRowCount(int count)
{
    LRESULT r = SendMessageW(FList, LB_SETCOUNT, static_cast<WPARAM>(count), 0);
    if (r == LB_ERR || r == LB_ERRSPACE)
        throw Error("LB.Count の値を設定しようとしてエラーが起きました");
    SendMessageW(FList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

int TMainWindow::ItemIndex() const
{
    return static_cast<int>(SendMessageW(FList, LB_GETCURSEL, 0, 0));
}

void TMainWindow::SetItemIndex(int index)
{
    if (index == ItemIndex())
        return;
    SendMessageW(FList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TMainWindow::RepaintList()
{
    InvalidateRect(FList, nullptr, FALSE);
    UpdateWindow(FList);
}

void TMainWindow::SetStatus(const std::string& caption, Rgb background)
{
    FStatusText = caption;
    FStatusColor = RGB(background.r, background.g, background.b);
    if (FStatus)
        InvalidateRect(FStatus, nullptr, FALSE);
}

bool TMainWindow::CRLFChecked() const
{
    return (GetMenuState(FClipMenu, idCRLF, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void TMainWindow::SetCRLFChecked(bool checked)
{
    CheckMenuItem(FClipMenu, idCRLF, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

std::optional<std::string> TMainWindow::ExecuteOpen(const std::string& fileName)
{
    DWORD flags = FOpenFlags;
    std::optional<std::string> chosen = RunFileDialog(GetOpenFileNameA, FHandle, fileName, flags);
    // The read-only box comes back as the user left it; nothing reads it.
    if (chosen)
        FOpenFlags = (FOpenFlags & ~static_cast<DWORD>(OFN_READONLY)) | (flags & OFN_READONLY);
    return chosen;
}

std::optional<std::string> TMainWindow::ExecuteSave(const std::string& fileName)
{
    DWORD flags = OFN_READONLY | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_CREATEPROMPT | OFN_NONETWORKBUTTON
        | OFN_ENABLESIZING | OFN_EXPLORER;
    return RunFileDialog(GetSaveFileNameA, FHandle, fileName, flags);
}

void TMainWindow::ShowConf()
{
    if (FConf)
        FConf->ShowModal();
}

void TMainWindow::ShowInfo()
{
    ShowInfoBox(FHandle);
}

bool TMainWindow::OpenProgramFolder(const std::string& folder)
{
    std::string exeFolder = ExeFolder();
    auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(FHandle, "open", folder.c_str(), "", exeFolder.c_str(), SW_SHOWDEFAULT));
    return result > 32;
}

void TMainWindow::Close()
{
    if (FClosed)
        return;
    // An error in FormClose is shown and the window stays open.
    if (!ReportErrors([this] { FForm->FormClose(); }))
        return;
    FClosed = true;
    ShowWindow(FHandle, SW_HIDE);
    PostQuitMessage(0);
}

} // namespace morunata::win
