#include "hotkey/cool_keys.h"

#include <algorithm>
#include <cstdio>

namespace morunata {

namespace {

// The next id to hand out. Never reset: no id is given twice in one run, so a
// press that was queued before its entry went away cannot reach a newer one.
int HotKeyCounter = 123;

} // namespace

int NextHotKeyId()
{
    return HotKeyCounter++;
}

std::string HotKeyIdText(int id)
{
    // At least 8 digits with leading zeros, so that ascending ids are also
    // ascending texts.
    char text[16];
    std::snprintf(text, sizeof text, "%8.8d", id);
    return text;
}

std::uint32_t ShiftToModifiers(TShiftState shift)
{
    std::uint32_t modifiers = 0;
    if (shift & ssShift)
        modifiers += MOD_SHIFT_FLAG;
    if (shift & ssAlt)
        modifiers += MOD_ALT_FLAG;
    if (shift & ssCtrl)
        modifiers += MOD_CONTROL_FLAG;
    return modifiers;
}

TCoolKey::TCoolKey(HotKeySystem& system, TNotifyProc callback, TShiftState shift, std::uint32_t key)
    : FId(NextHotKeyId())
    , FModifiers(ShiftToModifiers(shift))
    , FKey(key)
    , FWnd(system)
    , FRegistered(false)
    , FOnHotKey(std::move(callback))
{
    FRegistered = FWnd.Register(FId, FModifiers, FKey);
}

TCoolKey::~TCoolKey()
{
    if (FRegistered)
        FWnd.Unregister(FId);
}

TCoolKeys::TCoolKeys(HotKeySystem& system)
    : FWnd(system)
{
    FWnd.Attach([this](int id) { HotKeyPressed(id); });
}

TCoolKeys::~TCoolKeys()
{
    FWnd.Detach();
    ClearKeys();
}

int TCoolKeys::AddKey(TShiftState shift, std::uint32_t key, TNotifyProc callback)
{
    auto entry = std::make_unique<TCoolKey>(FWnd, std::move(callback), shift, key);
    // Freeing the entry withdraws a registration the system did take, so a
    // combination without a modifier never stays registered.
    if (entry->FModifiers == 0 || !entry->FRegistered)
        return -1;
    std::string text = HotKeyIdText(entry->FId);
    FKeys.emplace_back(std::move(text), std::move(entry));
    return Count() - 1;
}

void TCoolKeys::DeleteKey(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Withdraw before the entry leaves the list, as freeing it does.
    FKeys[static_cast<std::size_t>(index)].second.reset();
    FKeys.erase(FKeys.begin() + index);
}

void TCoolKeys::ClearKeys()
{
    while (Count() > 0)
        DeleteKey(0);
}

void TCoolKeys::HotKeyPressed(int id)
{
    const std::string text = HotKeyIdText(id);
    auto found = std::lower_bound(
        FKeys.begin(), FKeys.end(), text, [](const auto& entry, const std::string& t) { return entry.first < t; });
    if (found != FKeys.end() && found->first == text)
        found->second->Fire();
}

} // namespace morunata
