/*
 * Builds the main window and its controls, turns window messages into calls of TMainForm and
 * carries out the form's MainView calls on the controls. Create, Show and Destroy run in that
 * order. In between, messages enter at WndProcThunk, which finds the object, and go on to WndProc,
 * which calls the form, mostly through ReportErrors so that an error is shown instead of leaving
 * the window procedure. Close only hides the window and ends the message loop; Destroy takes it
 * down, and FClosed marks the time between the two.
 */
#include "main_window.h"

#include "app/error.h"
#include "conf_dialog.h"
#include "error_box.h"
#include "file_dialogs.h"
#include "info_dialog.h"
#include "program_command.h"
#include "program_folder.h"
#include "win_clipboard.h"
#include "win_text.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

namespace morunata::win {

namespace {

// TOneProgram looks for the running program's window by this same class name, so the two literals
// must stay equal.
const wchar_t kClassName[] = L"MorunataMainWindow";
// Designed at 96 DPI: the smallest list.
const int kMinListHeight = 20;
// Used to create the window and to work out its smallest size; the two must agree or the minimum
// comes out wrong.
const DWORD kMainStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Posted to run the calls of CallSoon.
const UINT kRunSoon = WM_APP + 1;

ATOM RegisterMainClass(WNDPROC proc)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hIconSm = static_cast<HICON>(LoadImageW(wc.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A class brush may be given as a system colour index plus one, so that index 0 is not taken
    // for no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
}

} // namespace

TMainWindow::TMainWindow(ClipboardSystem& clipboard)
    : FClipboard(clipboard)
    , FOpenFlags(
          OFN_READONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON | OFN_ENABLESIZING | OFN_EXPLORER)
{
}

// Does nothing more when Destroy has already run, since FHandle is null by then.
TMainWindow::~TMainWindow()
{
    Destroy();
}

// The order matters: the form is made after the controls and FStored, because FormCreate may
// already call back into the view. Until FHandle and FList are both set, WndProcThunk leaves
// messages to the system.
void TMainWindow::Create()
{
    static const ATOM atom = RegisterMainClass(WndProcThunk);
    (void)atom;
    FMenu = std::make_unique<TMenuBar>();
    // The designed outer bounds at the screen's DPI; the stored ones replace
    // them at show.
    UINT dpi = SystemDpi();
    // The menu bar now belongs to the window. The last argument carries this object to
    // WM_NCCREATE, which arrives before the call returns and so before FHandle is set.
    FHandle
        = CreateWindowExW(0, kClassName, L"MainForm", kMainStyle, kDesignLeft, kDesignTop, Scaled(kDesignWidth, dpi),
            Scaled(kDesignHeight, dpi), nullptr, FMenu->TakeBar(), GetModuleHandleW(nullptr), this);
    if (!FHandle)
        throw Error(SysErrorMessage(GetLastError()));
    // The window may have opened on a monitor whose DPI is not the system's, so the font and the
    // layout use its own.
    FDpi = WindowDpi(FHandle);
    FFont = CreateDesignFont(FDpi);
    SetErrorBoxOwner(FHandle);
    FToolBar = std::make_unique<TToolBar>(FHandle, FFont.get());
    FList = std::make_unique<TClipList>(FHandle, idList, FFont.get());
    FStatus = std::make_unique<TStatusLine>(FHandle, idStatus);
    Layout();
    FStored = std::make_unique<StoredWindow>("MainForm", FHandle);
    FForm = std::make_unique<TMainForm>(*this, FClipboard);
    FList->SetForm(FForm.get());
    FKeys = std::make_unique<TKeyPreview>(FHandle, FMenu->Accel(),
        [this](std::uint16_t key, TShiftState shift) { ReportErrors([&] { FForm->FormKeyDown(key, shift); }); });
    ReportErrors([this] { FForm->FormCreate(); });
}

void TMainWindow::Show()
{
    // An error in FormShow skips its rest; the window is shown all the same.
    ReportErrors([this] { FForm->FormShow(); });
    ShowWindow(FHandle, SW_SHOW);
    UpdateWindow(FHandle);
    SetForegroundWindow(FHandle);
    SetFocus(List());
}

// FormDestroy runs while the window and its controls still exist. The list then lets go of the
// form, so that messages sent during DestroyWindow do not reach it through the list. A second call
// returns at once.
void TMainWindow::Destroy()
{
    if (!FHandle)
        return;
    if (FForm)
        ReportErrors([this] { FForm->FormDestroy(); });
    HWND wnd = FHandle;
    FList->SetForm(nullptr);
    DestroyWindow(wnd); // with it the children and the menu bar
    FHandle = nullptr;
    SetErrorBoxOwner(nullptr);
}

// The list gets what the two bars leave: with a client height of 300, a tool bar of 40 and a
// status line of 20, it starts at 40 and is 240 high, and the status line starts at 280. A window
// too low for both gives a list of height 0, not a negative one.
void TMainWindow::Layout()
{
    RECT r;
    GetClientRect(FHandle, &r);
    int w = r.right, h = r.bottom;
    int toolBar = Scaled(kToolBarHeight, FDpi), status = Scaled(kStatusHeight, FDpi);
    int listHeight = h - toolBar - status;
    MoveWindow(FList->Handle(), 0, toolBar, w, listHeight > 0 ? listHeight : 0, TRUE);
    MoveWindow(FStatus->Handle(), 0, h - status, w, status, TRUE);
}

void TMainWindow::DpiChanged(UINT dpi, const RECT& suggested)
{
    // Moved to a monitor of another DPI (or the user changed it): the fonts,
    // the rows and the layout anew, at the size the system proposes.
    FDpi = dpi;
    // The old font stays alive in FFont until both controls have the new one; freeing it earlier
    // would leave them with a deleted handle.
    UniqueFont font = CreateDesignFont(dpi);
    FToolBar->Rescale(font.get(), dpi);
    FList->Rescale(font.get(), dpi);
    FFont = std::move(font);
    SetWindowPos(FHandle, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
        suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // WM_SIZE comes only when the size really changes, so the layout is done here in any case.
    Layout();
    InvalidateRect(FHandle, nullptr, TRUE);
}

// Finds the object through the window's user data, stored at WM_NCCREATE. Messages before that,
// while Create is still building, or after WM_NCDESTROY go to the default procedure.
LRESULT CALLBACK TMainWindow::WndProcThunk(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY)
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    if (!self || !self->FHandle || !self->FList)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    return self->WndProc(msg, wParam, lParam);
}

LRESULT TMainWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
        Layout();
        return 0;
    // The minimum is designed for the client area, but Windows wants the outer size. The adjusted
    // left and top turn negative: with a frame of 8 on each side, a client width of 300 becomes -8
    // to 308, so 316.
    case WM_GETMINMAXINFO: {
        RECT r { 0, 0, Scaled(kToolBarMinWidth, FDpi), Scaled(kToolBarHeight + kMinListHeight + kStatusHeight, FDpi) };
        AdjustWindowRectForDpi(r, kMainStyle, true, 0, FDpi);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = POINT { r.right - r.left, r.bottom - r.top };
        return 0;
    }
    case WM_DPICHANGED:
        DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_COMMAND:
        // Menu items and shortcuts come with lParam 0, controls with their window handle. Tool
        // buttons are told by BN_CLICKED, the list by its id and notification.
        if (lParam == 0 || HIWORD(wParam) == BN_CLICKED)
            Command(LOWORD(wParam));
        else if (LOWORD(wParam) == idList && HIWORD(wParam) == LBN_SELCHANGE)
            ReportErrors([this] { FForm->LBSelectionChanged(); });
        return 0;
    case kRunSoon:
        RunSoon();
        return 0;
    case WM_COPYDATA: {
        // A later start's command; its effect is in place when it hears back.
        bool taken = false;
        // An error in the command leaves taken false, so the sender hears FALSE, as it does once
        // the window has closed.
        if (!FClosed)
            ReportErrors(
                [&] { taken = ReceiveProgramCommand(*reinterpret_cast<const COPYDATASTRUCT*>(lParam), *FForm); });
        return taken ? TRUE : FALSE;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlID == idStatus)
            FStatus->Draw(item, FFont.get(), FDpi);
        else if (item.CtlID == idList)
            FList->DrawItem(item);
        return TRUE;
    }
    // Not passed on, because the default procedure would destroy the window before FormDestroy has
    // run.
    case WM_CLOSE:
        Close();
        return 0;
    // Keys belong to the list, so it gets the focus back whenever the window becomes active.
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            SetFocus(List());
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    // A zero wParam means that the end of the session was called off. After Close there is nothing
    // left to do, as FormClose has completed.
    case WM_ENDSESSION:
        // The session ends without a close: keep the list and the settings.
        if (wParam && !FClosed && FForm)
            FForm->SessionEnding();
        return 0;
    }
    return DefWindowProcW(FHandle, msg, wParam, lParam);
}

// Menu items and tool buttons hold pointers to TMainForm methods, so both end in the same call. An
// id found in neither table, or one without a method, does nothing.
void TMainWindow::Command(int id)
{
    TFormCommand command = nullptr;
    if (const MenuItemDesign* item = MenuItemOf(id)) {
        command = item->command;
        // The radio item toggles its own mark before the handler runs.
        if (item->radio)
            SetCRLFChecked(!CRLFChecked());
    } else if (const ToolButtonDesign* button = ToolButtonOf(id)) {
        command = button->command;
    }
    if (command)
        ReportErrors([&] { (FForm.get()->*command)(); });
}

// Messages for other windows, such as dialogs, are left alone, so the main window's shortcuts do
// not act there.
bool TMainWindow::PreTranslate(MSG& msg)
{
    if (!FHandle || FClosed || (msg.hwnd != FHandle && !IsChild(FHandle, msg.hwnd)))
        return false;
    return FKeys->Take(msg);
}

void TMainWindow::SetCaption(const std::string& caption)
{
    SetWindowTextW(FHandle, Utf8ToWide(caption).c_str());
}

void TMainWindow::SetRowCount(int count)
{
    LRESULT r = SendMessageW(List(), LB_SETCOUNT, static_cast<WPARAM>(count), 0);
    if (r == LB_ERR || r == LB_ERRSPACE)
        throw Error("LB.Count の値を設定しようとしてエラーが起きました");
    // A new count leaves no row selected; a caller that wants one must set it afterwards. The
    // result is not checked because LB_SETCURSEL returns LB_ERR for -1 even on success.
    SendMessageW(List(), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// -1 when no row is selected, which is the value of LB_ERR.
int TMainWindow::ItemIndex() const
{
    return static_cast<int>(SendMessageW(List(), LB_GETCURSEL, 0, 0));
}

// The list box sends no LBN_SELCHANGE for a selection made by message, so LBSelectionChanged does
// not run from here.
void TMainWindow::SetItemIndex(int index)
{
    if (index == ItemIndex())
        return;
    SendMessageW(List(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TMainWindow::RepaintList()
{
    InvalidateRect(List(), nullptr, FALSE);
    UpdateWindow(List());
}

void TMainWindow::SetStatus(const std::string& caption, Rgb background)
{
    FStatus->Set(caption, background);
}

bool TMainWindow::CRLFChecked() const
{
    return FMenu->CRLFChecked();
}

void TMainWindow::SetCRLFChecked(bool checked)
{
    FMenu->SetCRLFChecked(checked);
}

void TMainWindow::SetPlayChecked(PlayOptions options)
{
    FMenu->SetPlayChecked(options);
}

// Returns before the call has run. Each queued call has its own message, and the calls run in the
// order they were queued.
void TMainWindow::CallSoon(std::function<void()> call)
{
    FSoon.push_back(std::move(call));
    PostMessageW(FHandle, kRunSoon, 0, 0);
}

void TMainWindow::RunSoon()
{
    // One call per message: a call may post more, or run a dialog's loop.
    if (FSoon.empty())
        return;
    // Taken off the queue before it runs: a dialog's loop inside the call may enter RunSoon again,
    // which must find the next call and not this one.
    std::function<void()> call = std::move(FSoon.front());
    FSoon.pop_front();
    ReportErrors([&] { call(); });
}

// Only the read-only bit is carried to the next dialog, and only after a file was chosen;
// cancelling keeps the old state.
std::optional<std::string> TMainWindow::ExecuteOpen(const std::string& fileName)
{
    DWORD flags = FOpenFlags;
    std::optional<std::string> chosen = RunFileDialog(FileDialog::Open, FHandle, fileName, flags);
    // The read-only box comes back as the user left it; nothing reads it.
    if (chosen)
        FOpenFlags = (FOpenFlags & ~static_cast<DWORD>(OFN_READONLY)) | (flags & OFN_READONLY);
    return chosen;
}

std::optional<std::string> TMainWindow::ExecuteSave(const std::string& fileName)
{
    DWORD flags = OFN_READONLY | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_CREATEPROMPT | OFN_NONETWORKBUTTON
        | OFN_ENABLESIZING | OFN_EXPLORER;
    return RunFileDialog(FileDialog::Save, FHandle, fileName, flags);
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

// ShellExecuteW returns a number dressed as a handle: above 32 means success, lower values are
// error codes.
bool TMainWindow::OpenProgramFolder(const std::string& folder)
{
    std::wstring exeFolder = MessageToWide(ExeFolder());
    auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(FHandle, L"open", MessageToWide(folder).c_str(), L"", exeFolder.c_str(), SW_SHOWDEFAULT));
    return result > 32;
}

void TMainWindow::Close()
{
    if (FClosed)
        return;
    // An error in FormClose is shown and the window stays open.
    if (!ReportErrors([this] { FForm->FormClose(); }))
        return;
    // Set only once FormClose has succeeded, so a failed close can be tried again. The handle
    // stays valid until Destroy.
    FClosed = true;
    ShowWindow(FHandle, SW_HIDE);
    PostQuitMessage(0);
}

} // namespace morunata::win
