#include "app/conf_form.h"

#include "app/error.h"
#include "settings/restore.h"

namespace morunata {

namespace {

constexpr TShortCut kModifierBits = scShift | scCtrl | scAlt;

// The modifier sets the hot key box takes as typed: Ctrl, Shift+Ctrl and Shift+Alt.
bool AcceptedAsTyped(TShortCut modifiers)
{
    return modifiers == scCtrl || modifiers == (scShift | scCtrl) || modifiers == (scShift | scAlt);
}

} // namespace

// A refused set is swapped for Ctrl alone, as the Win32 hot key control of
// the Windows program does with the same rules: F5, Shift+F5, Alt+F5 and
// Ctrl+Alt+F5 all become Ctrl+F5, Shift+Alt+F5 stays as typed. Only the swap
// keeps every refused set out; adding Ctrl alone would let Ctrl+Alt and
// Shift+Ctrl+Alt through unchanged.
TShortCut ApplyHotKeyRules(TShortCut typed)
{
    const TShortCut key = typed & 0xFF;
    if (key == 0)
        return typed; // no key pressed yet: nothing to judge
    const TShortCut modifiers = typed & kModifierBits;
    return static_cast<TShortCut>(key | (AcceptedAsTyped(modifiers) ? modifiers : scCtrl));
}

TConfForm::TConfForm(ConfView& view, HotKeySystem& system, std::array<TNotifyProc, 3> callbacks)
    : FView(view)
    , FSystem(system)
    , FCallbacks(std::move(callbacks))
{
}

TConfForm::~TConfForm() = default;

void TConfForm::FormCreate()
{
    FView.SetCaption(kApplicationTitle);
    LoadFormState(FView.Stored());
    FKeys = std::make_unique<TCoolKeys>(FSystem);
    ApplyHotKeys();
}

void TConfForm::FormShow()
{
    SaveControls();
    // No hot key works while the dialog is open.
    if (FKeys)
        FKeys->ClearKeys();
}

void TConfForm::FormClose()
{
    if (FView.ModalResult() != mrOk)
        RestoreControls();
    ApplyHotKeys();
}

void TConfForm::FormDestroy()
{
    FKeys.reset();
    SaveFormState(FView.Stored());
}

void TConfForm::SaveControls()
{
    FSavedRecord = FView.Checked(rowRecord);
    FSavedPlay = FView.Checked(rowPlay);
    FSavedStop = FView.Checked(rowStop);
    FSavedRecordKey = FView.HotKey(rowRecord);
    FSavedPlayKey = FView.HotKey(rowPlay);
    FSavedStopKey = FView.HotKey(rowStop);
}

void TConfForm::RestoreControls()
{
    FView.SetChecked(rowRecord, FSavedRecord);
    FView.SetChecked(rowPlay, FSavedPlay);
    FView.SetChecked(rowStop, FSavedStop);
    FView.SetHotKey(rowRecord, FSavedRecordKey);
    FView.SetHotKey(rowPlay, FSavedPlayKey);
    FView.SetHotKey(rowStop, FSavedStopKey);
}

void TConfForm::ApplyHotKeys()
{
    if (!FKeys)
        return;
    FKeys->ClearKeys();
    // Without system-wide keys no combination conflicts with anything: the
    // rows stay as the user set them, for the next desktop that has them.
    if (!FSystem.Available())
        return;
    for (ConfRow row : { rowRecord, rowPlay, rowStop }) {
        if (!FView.Checked(row))
            continue;
        std::uint16_t key = 0;
        TShiftState shift = 0;
        ShortCutToKey(FView.HotKey(row), key, shift);
        // A row the system does not take is switched off, silently; it stays
        // off until the user switches it on again.
        if (FKeys->AddKey(shift, key, FCallbacks[row]) == -1)
            FView.SetChecked(row, false);
    }
}

} // namespace morunata
