// A hot key system in memory: it keeps the combinations it has taken, refuses
// one that is already held or that "another program" holds, or every one on a
// desktop without system-wide keys; records every call, and presses a
// combination the way the desktop would.
#pragma once

#include "hotkey/cool_keys.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace morunata::testkeys {

using Combination = std::pair<std::uint32_t, std::uint32_t>; // modifiers, key

struct HotKeyCall {
    enum Kind { Attach, Detach, Register, Unregister } kind;
    int id = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t key = 0;
};

class FakeHotKeySystem : public HotKeySystem {
public:
    void Attach(std::function<void(int id)> onHotKey) override
    {
        FOnHotKey = std::move(onHotKey);
        FCalls.push_back({ HotKeyCall::Attach });
    }
    void Detach() override
    {
        FOnHotKey = nullptr;
        FCalls.push_back({ HotKeyCall::Detach });
    }
    bool Available() const override { return FAvailable; }
    bool Register(int id, std::uint32_t modifiers, std::uint32_t key) override
    {
        FCalls.push_back({ HotKeyCall::Register, id, modifiers, key });
        const Combination combination { modifiers, key };
        if (!FAvailable || FHeldElsewhere.count(combination) || HolderOf(combination) != 0 || FHeld.count(id))
            return false;
        FHeld[id] = combination;
        return true;
    }
    void Unregister(int id) override
    {
        FCalls.push_back({ HotKeyCall::Unregister, id });
        FHeld.erase(id);
    }

    // A desktop without system-wide keys: every registration is refused.
    void SetAvailable(bool available) { FAvailable = available; }
    // Another program takes the combination.
    void HoldElsewhere(std::uint32_t modifiers, std::uint32_t key) { FHeldElsewhere.insert({ modifiers, key }); }

    // The user presses the combination anywhere on the desktop: its holder's
    // id is delivered, if this system holds it.
    void Press(std::uint32_t modifiers, std::uint32_t key)
    {
        if (int id = HolderOf({ modifiers, key }))
            Deliver(id);
    }
    // A press notice for any id, as one queued before its key went away.
    void Deliver(int id)
    {
        if (FOnHotKey)
            FOnHotKey(id);
    }

    int HolderOf(const Combination& combination) const
    {
        for (const auto& [id, held] : FHeld) {
            if (held == combination)
                return id;
        }
        return 0;
    }

    bool Attached() const { return static_cast<bool>(FOnHotKey); }
    const std::map<int, Combination>& Held() const { return FHeld; }
    const std::vector<HotKeyCall>& Calls() const { return FCalls; }
    void ClearCalls() { FCalls.clear(); }

private:
    std::function<void(int id)> FOnHotKey;
    bool FAvailable = true;
    std::map<int, Combination> FHeld;
    std::set<Combination> FHeldElsewhere;
    std::vector<HotKeyCall> FCalls;
};

} // namespace morunata::testkeys
