// System-wide hot keys on X11: passive key grabs on the root window over
// Qt's own connection, one per lock-key variant, and a native event filter
// that turns the grabbed presses into hot key ids.
#pragma once

#include "hotkey/cool_keys.h"

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <vector>

struct xcb_connection_t;
typedef struct _XCBKeySymbols xcb_key_symbols_t; // as xcb/xcb_keysyms.h names it

class X11HotKeys : public morunata::HotKeySystem, public QAbstractNativeEventFilter {
public:
    // connection: Qt's by default; it must outlive this object.
    explicit X11HotKeys(xcb_connection_t* connection = nullptr);
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    void Attach(std::function<void(int id)> onHotKey) override;
    // Stops the presses and withdraws every grab.
    void Detach() override;
    // Key grabs need an X connection: none where Qt runs on another platform.
    bool Available() const override { return FConnection != nullptr; }
    bool Register(int id, std::uint32_t modifiers, std::uint32_t key) override;
    void Unregister(int id) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The modifier bits (X masks) of NumLock and Alt in the current keyboard
    // map; NumLock is 0 when no modifier carries it.
    std::uint16_t NumLockMask() const { return FNumLockMask; }
    std::uint16_t AltMask() const { return FAltMask; }

private:
    struct Grab {
        int id;
        std::uint32_t modifiers; // MOD_* flags as registered
        std::uint8_t vk;
        std::uint16_t mask; // X modifier mask of Shift/Control/Alt
        std::vector<std::uint8_t> keycodes;
    };

    void ReadKeyboardMap();
    std::vector<std::uint8_t> KeyCodesOf(std::uint8_t vk) const;
    std::uint16_t MaskOf(std::uint32_t modifiers) const;
    std::vector<std::uint16_t> LockVariants() const;
    // Grabs every keycode in every lock variant; on any refusal withdraws
    // what it made and returns false.
    bool GrabAll(const Grab& grab);
    void UngrabAll(const Grab& grab);
    void Regrab();

    xcb_connection_t* FConnection;
    std::vector<std::uint32_t> FRoots; // every screen's root window
    xcb_key_symbols_t* FSymbols = nullptr;
    std::uint16_t FNumLockMask = 0;
    std::uint16_t FAltMask = 0;
    std::function<void(int)> FOnHotKey;
    bool FFiltering = false;
    std::vector<Grab> FGrabs;
};
