// System-wide hot keys through RegisterHotKey on a utility window of the
// registry's own; WM_HOTKEY reaches the attached callback with the id.
#pragma once

#include "hotkey/cool_keys.h"
#include "utility_window.h"

#include <windows.h>

namespace morunata::win {

class WinHotKeySystem : public HotKeySystem {
public:
    WinHotKeySystem();
    ~WinHotKeySystem() override;
    WinHotKeySystem(const WinHotKeySystem&) = delete;
    WinHotKeySystem& operator=(const WinHotKeySystem&) = delete;

    void Attach(std::function<void(int id)> onHotKey) override;
    void Detach() override;
    bool Register(int id, std::uint32_t modifiers, std::uint32_t key) override;
    void Unregister(int id) override;

    HWND Handle() const { return FWnd; }

private:
    void WMHotKey(TMessage& message);

    HWND FWnd;
    std::function<void(int)> FOnHotKey;
};

} // namespace morunata::win
