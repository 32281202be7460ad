// A Win32 window as the form state store sees it: its name, its outer
// bounds, and the stored controls it owns (check boxes, hot key boxes).
#pragma once

#include "settings/shortcut.h"
#include "settings/stored_form.h"

#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace morunata::win {

// Between the hot key control's value (HKM_GETHOTKEY: key in the low byte,
// HOTKEYF_* in the high byte) and a TShortCut: Shift $2000, Ctrl $4000,
// Alt $8000; the extended-key flag is not kept.
TShortCut HotKeyToShortCut(WORD hotKey);
WORD ShortCutToHotKey(TShortCut value);

// A check box (BS_AUTOCHECKBOX): Value 0/1.
class StoredCheckBox : public StoredComponent {
public:
    StoredCheckBox(std::string name, HWND control)
        : FName(std::move(name))
        , FControl(control)
    {
    }
    std::string Name() const override { return FName; }
    StoredKind Kind() const override { return StoredKind::CheckBox; }
    int Value() const override;
    void SetValue(int checked) override;

private:
    std::string FName;
    HWND FControl;
};

// A HOTKEY_CLASS control: Value is its TShortCut.
class StoredHotKey : public StoredComponent {
public:
    StoredHotKey(std::string name, HWND control)
        : FName(std::move(name))
        , FControl(control)
    {
    }
    std::string Name() const override { return FName; }
    StoredKind Kind() const override { return StoredKind::HotKey; }
    int Value() const override;
    void SetValue(int value) override;

private:
    std::string FName;
    HWND FControl;
};

class StoredWindow : public StoredForm {
public:
    StoredWindow(std::string name, HWND window)
        : FName(std::move(name))
        , FWindow(window)
    {
    }
    void Add(std::unique_ptr<StoredComponent> component) { FComponents.push_back(std::move(component)); }

    std::string Name() const override { return FName; }
    int Top() const override { return Bounds().top; }
    int Left() const override { return Bounds().left; }
    int Width() const override { return Bounds().right - Bounds().left; }
    int Height() const override { return Bounds().bottom - Bounds().top; }
    void SetTop(int v) override;
    void SetLeft(int v) override;
    void SetWidth(int v) override;
    void SetHeight(int v) override;
    // The work area of every monitor.
    std::vector<morunata::Bounds> Screens() const override;
    // What the window answers to WM_GETMINMAXINFO.
    SizeLimits Limits() const override;
    int ComponentCount() const override { return static_cast<int>(FComponents.size()); }
    StoredComponent& Component(int index) override { return *FComponents.at(static_cast<std::size_t>(index)); }

private:
    RECT Bounds() const;
    void Move(int left, int top, int width, int height);

    std::string FName;
    HWND FWindow;
    std::vector<std::unique_ptr<StoredComponent>> FComponents;
};

} // namespace morunata::win
