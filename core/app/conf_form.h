// The logic of the hot key settings dialog: three rows (record, play, stop),
// each a "use HotKey" check box and a hot key box, and the registry that
// holds the rows that are switched on.
#pragma once

#include "clip/clipboard.h"
#include "hotkey/cool_keys.h"
#include "settings/shortcut.h"
#include "settings/stored_form.h"

#include <array>
#include <memory>

namespace morunata {

enum ConfRow { rowRecord = 0, rowPlay = 1, rowStop = 2 };

constexpr int mrOk = 1;
constexpr int mrCancel = 2;

constexpr TShortCut kDefaultRecordKey = 16496; // Ctrl+F1
constexpr TShortCut kDefaultPlayKey = 16497; // Ctrl+F2
constexpr TShortCut kDefaultStopKey = 16498; // Ctrl+F3

class ConfView {
public:
    virtual ~ConfView() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual bool Checked(ConfRow row) const = 0;
    virtual void SetChecked(ConfRow row, bool checked) = 0;
    virtual TShortCut HotKey(ConfRow row) const = 0;
    virtual void SetHotKey(ConfRow row, TShortCut value) = 0;
    virtual int ModalResult() const = 0;
    virtual StoredForm& Stored() = 0;
};

// What the hot key box makes of a combination the user types: refused
// modifier sets get Ctrl, a key alone becomes Ctrl+key.
TShortCut ApplyHotKeyRules(TShortCut typed);

class TConfForm {
public:
    // callbacks: record, play, stop, bound to the main window.
    TConfForm(ConfView& view, HotKeySystem& system, std::array<TNotifyProc, 3> callbacks);
    ~TConfForm();

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();

    TCoolKeys* Keys() const { return FKeys.get(); }

private:
    void SaveControls();
    void RestoreControls();
    void ApplyHotKeys();

    ConfView& FView;
    HotKeySystem& FSystem;
    std::array<TNotifyProc, 3> FCallbacks;
    std::unique_ptr<TCoolKeys> FKeys;
    bool FSavedRecord = false;
    bool FSavedPlay = false;
    bool FSavedStop = false;
    TShortCut FSavedRecordKey = 0;
    TShortCut FSavedPlayKey = 0;
    TShortCut FSavedStopKey = 0;
};

} // namespace morunata
