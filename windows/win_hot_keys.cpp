/*
 * Hot keys belong to a hidden window made in the constructor, so presses arrive as messages on the
 * thread that created it and need its message loop running.
 */
#include "win_hot_keys.h"

namespace morunata::win {

WinHotKeySystem::WinHotKeySystem()
{
    FWnd = AllocateHWnd([this](TMessage& m) { WMHotKey(m); });
}

WinHotKeySystem::~WinHotKeySystem()
{
    DeallocateHWnd(FWnd);
}

void WinHotKeySystem::Attach(std::function<void(int id)> onHotKey)
{
    FOnHotKey = std::move(onHotKey);
}

void WinHotKeySystem::Detach()
{
    FOnHotKey = nullptr;
}

bool WinHotKeySystem::Register(int id, std::uint32_t modifiers, std::uint32_t key)
{
    return RegisterHotKey(FWnd, id, modifiers, key) != 0;
}

void WinHotKeySystem::Unregister(int id)
{
    UnregisterHotKey(FWnd, id);
}

// With no callback attached a press is dropped but still counts as handled.
void WinHotKeySystem::WMHotKey(TMessage& m)
{
    if (m.Msg == WM_HOTKEY) {
        if (FOnHotKey)
            FOnHotKey(static_cast<int>(m.WParam));
        return;
    }
    m.Result = DefWindowProcW(FWnd, m.Msg, m.WParam, m.LParam);
}

} // namespace morunata::win
