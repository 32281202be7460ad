// The registry of system-wide hot keys. Each entry is one registered key
// combination with a callback; the platform's HotKeySystem registers and
// withdraws them and reports presses by id.
#pragma once

#include "clip/clipboard.h"
#include "settings/shortcut.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morunata {

// Operating-system modifier flags.
constexpr std::uint32_t MOD_ALT_FLAG = 1;
constexpr std::uint32_t MOD_CONTROL_FLAG = 2;
constexpr std::uint32_t MOD_SHIFT_FLAG = 4;

class HotKeySystem {
public:
    virtual ~HotKeySystem() = default;
    // Start delivering presses of registered combinations to onHotKey(id).
    virtual void Attach(std::function<void(int id)> onHotKey) = 0;
    // Stop delivering presses.
    virtual void Detach() = 0;
    // Whether this desktop lets a program take system-wide keys at all. Where
    // it does not (a Wayland session without a shortcut service), Register
    // refuses everything, and a refusal says nothing about the combination.
    virtual bool Available() const { return true; }
    // True when the system accepted the combination; false when it refused it
    // (another client holds it, or the key has no place on the keyboard).
    virtual bool Register(int id, std::uint32_t modifiers, std::uint32_t key) = 0;
    virtual void Unregister(int id) = 0;
};

int NextHotKeyId();
std::string HotKeyIdText(int id);
std::uint32_t ShiftToModifiers(TShiftState shift);

class TCoolKey {
public:
    TCoolKey(HotKeySystem& system, TNotifyProc callback, TShiftState shift, std::uint32_t key);
    ~TCoolKey();
    TCoolKey(const TCoolKey&) = delete;
    TCoolKey& operator=(const TCoolKey&) = delete;

    void Fire() { FOnHotKey(); }

    int FId;
    std::uint32_t FModifiers;
    std::uint32_t FKey;
    HotKeySystem& FWnd;
    bool FRegistered;
    TNotifyProc FOnHotKey;
};

class TCoolKeys {
public:
    explicit TCoolKeys(HotKeySystem& system);
    ~TCoolKeys();
    TCoolKeys(const TCoolKeys&) = delete;
    TCoolKeys& operator=(const TCoolKeys&) = delete;

    // Index of the new entry, or -1 when the combination has no modifier or
    // the system refused it.
    int AddKey(TShiftState shift, std::uint32_t key, TNotifyProc callback);
    void DeleteKey(int index);
    void ClearKeys();
    void HotKeyPressed(int id);

    int Count() const { return static_cast<int>(FKeys.size()); }

private:
    HotKeySystem& FWnd;
    // Appended in ascending id order, so the id texts are sorted too.
    std::vector<std::pair<std::string, std::unique_ptr<TCoolKey>>> FKeys;
};

} // namespace morunata
