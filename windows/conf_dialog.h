// The hot key settings dialog: three rows of a "use HotKey" check box and a
// hot key box, APPLY and CANCEL. Made hidden at start, shown modally by CONF,
// destroyed at program end; the logic is TConfForm's.
#pragma once

#include "app/conf_form.h"
#include "stored_window.h"
#include "win_handles.h"

#include <array>
#include <memory>
#include <windows.h>

namespace morunata::win {

// The rules of the hot key boxes: no modifier, Shift, Alt, Ctrl+Alt and
// Shift+Ctrl+Alt are refused (HKCOMB_* = $CB) and get Ctrl.
constexpr WPARAM kHotKeyRefused = 0xCB;

class TConfDialog : public ConfView {
public:
    TConfDialog(HWND owner, HotKeySystem& hotKeys, std::array<TNotifyProc, 3> callbacks);
    ~TConfDialog() override;
    TConfDialog(const TConfDialog&) = delete;
    TConfDialog& operator=(const TConfDialog&) = delete;

    // Makes the hidden dialog and runs FormCreate.
    void Create();
    // FormShow, the modal loop, FormClose; the modal result.
    int ShowModal();
    // FormDestroy, then the window goes.
    void Destroy();

    HWND Handle() const { return FHandle; }
    HWND CheckBox(ConfRow row) const { return FCheck[row]; }
    HWND HotKeyBox(ConfRow row) const { return FHotKey[row]; }
    TConfForm& Form() { return *FForm; }

    // ConfView
    void SetCaption(const std::string& caption) override;
    bool Checked(ConfRow row) const override;
    void SetChecked(ConfRow row, bool checked) override;
    TShortCut HotKey(ConfRow row) const override;
    void SetHotKey(ConfRow row, TShortCut value) override;
    int ModalResult() const override { return FModalResult; }
    StoredForm& Stored() override { return *FStored; }

private:
    static INT_PTR CALLBACK DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void DpiChanged(UINT dpi, const RECT& suggested);

    HWND FOwner;
    HotKeySystem& FHotKeys;
    std::array<TNotifyProc, 3> FCallbacks;
    std::unique_ptr<TConfForm> FForm;
    std::unique_ptr<StoredWindow> FStored;
    HWND FHandle = nullptr;
    UINT FDpi = 96;
    UniqueFont FFont;
    UniqueIcon FOkGlyph;
    UniqueIcon FCancelGlyph;
    std::array<HWND, 3> FCheck {};
    std::array<HWND, 3> FHotKey {};
    int FModalResult = 0;
};

} // namespace morunata::win
