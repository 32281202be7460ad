/*
 * Shows the hot key settings as a dialog that is created once, hidden, and then run modally as
 * often as needed. Create makes the window and its controls and then the TConfForm, which gets
 * this object to work through. ShowModal runs its own message loop until DialogProc, reached
 * through the pointer stored in the window, puts a non-zero value in FModalResult. Create must
 * come before ShowModal, and Destroy releases the window before the font and icons it uses.
 */
#include "conf_dialog.h"

#include "dialog_template.h"
#include "dpi.h"
#include "error_box.h"
#include "tool_glyphs.h"
#include "win_text.h"

#include <commctrl.h>

namespace morunata::win {

namespace {

// WS_VISIBLE is left out, so the window stays hidden until ShowModal shows it.
const DWORD kStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_3DLOOK;
const DWORD kExStyle = WS_EX_DLGMODALFRAME;
const int kClientWidth = 204;
const int kClientHeight = 310;
const int kIdCheck = 1001; // + row
// The row is added here too: 1011 to 1013, clear of the check boxes' 1001 to 1003.
const int kIdHotKey = 1011;

// One group of the dialog: its caption, the names its two controls are stored under, its top edge
// and its default key.
struct RowDesign {
    const wchar_t* group;
    const char* checkName;
    const char* hotKeyName;
    int top;
    TShortCut key;
};

// The index is cast to ConfRow, so the order must match that enum. The groups start 88 apart and
// are 81 high, which leaves a gap of 7; the last ends at 265, above the buttons at 280.
const RowDesign kRows[3] = {
    { L" ClipRecording ", "chkRecord", "hkRecord", 8, kDefaultRecordKey },
    { L" ClipPlaying ", "chkPlay", "hkPlay", 96, kDefaultPlayKey },
    { L" ClipStopping(?) ", "chkStop", "hkStop", 184, kDefaultStopKey },
};

} // namespace

TConfDialog::TConfDialog(HWND owner, HotKeySystem& hotKeys, std::array<TNotifyProc, 3> callbacks)
    : FOwner(owner)
    , FHotKeys(hotKeys)
    , FCallbacks(std::move(callbacks))
{
}

TConfDialog::~TConfDialog()
{
    Destroy();
}

void TConfDialog::Create()
{
    DialogTemplate t(kStyle, kExStyle);
    // WM_INITDIALOG arrives during this call and carries the object's pointer, before FHandle has
    // been assigned.
    FHandle = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), t.Get(), FOwner, DialogProc, reinterpret_cast<LPARAM>(this));
    FDpi = WindowDpi(FHandle);
    // Must exist before CreateControls, which hands it to each control.
    FFont = CreateDesignFont(FDpi);
    SetWindowTextW(FHandle, L"ConfForm");
    // The designed outer position; the stored geometry replaces it.
    SetClientSize(FHandle, kClientWidth, kClientHeight);
    SetWindowPos(FHandle, nullptr, 411, 198, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    CreateControls();
    // Made after the controls, because the form reads and sets them through this object.
    FForm = std::make_unique<TConfForm>(*this, FHotKeys, FCallbacks);
    ReportErrors([this] { FForm->FormCreate(); });
}

void TConfDialog::DpiChanged(UINT dpi, const RECT& suggested)
{
    UniqueFont font = CreateDesignFont(dpi);
    // Takes the DPI being left as well as the new one, so FDpi changes only at the end. The old
    // font also stays alive until the children have been given the new one.
    RescaleChildren(FHandle, FDpi, dpi, font.get(), suggested);
    FFont = std::move(font);
    int glyphSize = Scaled(kGlyphSize, dpi);
    FOkGlyph = CreateGlyphIcon(Glyph::Ok, glyphSize);
    FCancelGlyph = CreateGlyphIcon(Glyph::Cancel, glyphSize);
    SendDlgItemMessageW(FHandle, IDOK, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(FOkGlyph.get()));
    SendDlgItemMessageW(FHandle, IDCANCEL, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(FCancelGlyph.get()));
    FDpi = dpi;
}

void TConfDialog::CreateControls()
{
    HWND d = FHandle;
    FStored = std::make_unique<StoredWindow>("ConfForm", d);
    for (int row = 0; row < 3; ++row) {
        const RowDesign& r = kRows[row];
        HFONT font = FFont.get();
        CreateControl(d, L"BUTTON", r.group, BS_GROUPBOX, -1, 5, r.top, 193, 81, font);
        // Positions are offsets from the group's corner: in the second row, with top 96, the check
        // box sits at 21, 120 and the hot key field at 45, 144.
        FCheck[row] = CreateControl(d, L"BUTTON", L"use HotKey", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP,
            kIdCheck + row, 5 + 16, r.top + 24, 97, 17, font);
        FHotKey[row] = CreateControlEx(
            d, WS_EX_CLIENTEDGE, HOTKEY_CLASSW, L"", WS_TABSTOP, kIdHotKey + row, 5 + 40, r.top + 48, 137, 18, font);
        // When a refused combination is typed, the control puts Ctrl in place of its modifiers.
        SendMessageW(FHotKey[row], HKM_SETRULES, kHotKeyRefused, MAKELPARAM(HOTKEYF_CONTROL, 0));
        SetHotKey(static_cast<ConfRow>(row), r.key);
    }
    HFONT font = FFont.get();
    HWND apply
        = CreateControl(d, L"BUTTON", L"APPLY", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, 5, 280, 75, 25, font);
    HWND cancel = CreateControl(d, L"BUTTON", L"CANCEL", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 122, 280, 75, 25, font);
    // The OK and cancel glyphs beside the captions.
    int glyphSize = Scaled(kGlyphSize, WindowDpi(d));
    FOkGlyph = CreateGlyphIcon(Glyph::Ok, glyphSize);
    FCancelGlyph = CreateGlyphIcon(Glyph::Cancel, glyphSize);
    // The buttons only borrow the icons; the members own them and must keep them as long as the
    // buttons show them.
    SendMessageW(apply, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(FOkGlyph.get()));
    SendMessageW(cancel, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(FCancelGlyph.get()));
    // The stored components in the order of the settings file's keys.
    for (int row = 0; row < 3; ++row) {
        FStored->Add(std::make_unique<StoredHotKey>(kRows[row].hotKeyName, FHotKey[row]));
        FStored->Add(std::make_unique<StoredCheckBox>(kRows[row].checkName, FCheck[row]));
    }
}

int TConfDialog::ShowModal()
{
    // A result left from the previous showing would end the loop before its first message.
    FModalResult = 0;
    ReportErrors([this] { FForm->FormShow(); });
    // Disabling the owner is what makes the dialog modal: the loop below still dispatches messages
    // for other windows of this thread.
    EnableWindow(FOwner, FALSE);
    ShowWindow(FHandle, SW_SHOW);
    SetForegroundWindow(FHandle);
    SetFocus(FCheck[rowRecord]);
    MSG msg;
    while (FModalResult == 0) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW has already taken WM_QUIT off the queue, so it has to be posted again for
        // the outer loop. Leaving by break rather than return lets the form close and the owner be
        // enabled below.
        if (got == 0 || got == -1) {
            // The program is ending: leave the loop, let the outer loop see it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            FModalResult = mrCancel;
            break;
        }
        // Handles Tab, Enter and Esc; the last two arrive in DialogProc as IDOK and IDCANCEL. A
        // message it has processed must not be dispatched again.
        if (!IsDialogMessageW(FHandle, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    ReportErrors([this] { FForm->FormClose(); });
    // Comes before hiding the dialog: with the owner still disabled, Windows would activate some
    // other window, perhaps another program's.
    EnableWindow(FOwner, TRUE);
    ShowWindow(FHandle, SW_HIDE);
    SetActiveWindow(FOwner);
    return FModalResult;
}

void TConfDialog::Destroy()
{
    // Makes a second call harmless, such as the destructor's after an explicit Destroy.
    if (!FHandle)
        return;
    // Runs while the window and its controls still exist, so the form can still reach them.
    if (FForm)
        ReportErrors([this] { FForm->FormDestroy(); });
    DestroyWindow(FHandle);
    FHandle = nullptr;
    FFont.reset();
    FOkGlyph.reset();
    FCancelGlyph.reset();
}

INT_PTR CALLBACK TConfDialog::DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(wnd, DWLP_USER, lParam);
        // FALSE keeps the system from setting the focus; ShowModal does that itself.
        return FALSE;
    }
    // Still null for messages sent before WM_INITDIALOG, which get the default handling.
    auto* self = reinterpret_cast<TConfDialog*>(GetWindowLongPtrW(wnd, DWLP_USER));
    if (!self)
        return FALSE;
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // Only records the answer; the loop in ShowModal sees it and hides the window, which
            // stays alive for the next showing.
            self->FModalResult = mrOk;
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            self->FModalResult = mrCancel;
            return TRUE;
        }
        break;
    case WM_CLOSE:
        self->FModalResult = mrCancel;
        return TRUE;
    case WM_DPICHANGED:
        self->DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return TRUE;
    case WM_GETMINMAXINFO: {
        // A fixed dialog: its designed size, which stored bounds are fitted to.
        RECT r { 0, 0, Scaled(kClientWidth, self->FDpi), Scaled(kClientHeight, self->FDpi) };
        // Turns the client size into the outer size, which is the one the limits apply to. At 144
        // DPI the client area is 306 by 465. Equal minimum and maximum then keep the size fixed.
        AdjustWindowRectForDpi(r, static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE)), false,
            static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_EXSTYLE)), self->FDpi);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = info->ptMaxTrackSize = POINT { r.right - r.left, r.bottom - r.top };
        return TRUE;
    }
    }
    return FALSE;
}

void TConfDialog::SetCaption(const std::string& caption)
{
    SetWindowTextW(FHandle, Utf8ToWide(caption).c_str());
}

bool TConfDialog::Checked(ConfRow row) const
{
    return SendMessageW(FCheck[row], BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TConfDialog::SetChecked(ConfRow row, bool checked)
{
    SendMessageW(FCheck[row], BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

TShortCut TConfDialog::HotKey(ConfRow row) const
{
    // The control answers with the key code in the low byte and the modifier flags in the next
    // one, so the low word holds it all.
    return HotKeyToShortCut(LOWORD(SendMessageW(FHotKey[row], HKM_GETHOTKEY, 0, 0)));
}

void TConfDialog::SetHotKey(ConfRow row, TShortCut value)
{
    SendMessageW(FHotKey[row], HKM_SETHOTKEY, ShortCutToHotKey(value), 0);
}

} // namespace morunata::win
