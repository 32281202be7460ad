#include "x11/x11_hot_keys.h"

#include "common/report_later.h"
#include "common/virtual_keys.h"
#include "x11/xcb_connection.h"

#include <QCoreApplication>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using morunata::MOD_ALT_FLAG;
using morunata::MOD_CONTROL_FLAG;
using morunata::MOD_SHIFT_FLAG;
using morunata::XcbReply;

namespace {

// The columns of a keycode's keysym list that a keyboard map fills.
constexpr int kKeysymColumns = 4;

bool KeyCodeCarries(xcb_key_symbols_t* symbols, xcb_keycode_t keycode, xcb_keysym_t keysym)
{
    for (int column = 0; column < kKeysymColumns; ++column) {
        if (xcb_key_symbols_get_keysym(symbols, keycode, column) == keysym)
            return true;
    }
    return false;
}

} // namespace

X11HotKeys::X11HotKeys(xcb_connection_t* connection)
    : FConnection(connection ? connection : morunata::QtXcbConnection())
{
    if (!FConnection)
        return;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(FConnection)); it.rem; xcb_screen_next(&it))
        FRoots.push_back(it.data->root);
    ReadKeyboardMap();
}

X11HotKeys::~X11HotKeys()
{
    Detach();
    if (FSymbols)
        xcb_key_symbols_free(FSymbols);
}

void X11HotKeys::ReadKeyboardMap()
{
    if (FSymbols)
        xcb_key_symbols_free(FSymbols);
    FSymbols = xcb_key_symbols_alloc(FConnection);
    FNumLockMask = 0;
    FAltMask = 0;

    // Which of the eight modifiers carries NumLock and Alt depends on the
    // map; NumLock is usually Mod2 and Alt Mod1, but nothing promises it.
    XcbReply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(FConnection, xcb_get_modifier_mapping(FConnection), nullptr));
    if (map && FSymbols) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(map.get());
        const int perModifier = map->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
                if (keycode == 0)
                    continue;
                // The first modifier that carries the key is the one it sets.
                if (!FNumLockMask && KeyCodeCarries(FSymbols, keycode, XK_Num_Lock))
                    FNumLockMask = static_cast<std::uint16_t>(1u << modifier);
                if (!FAltMask && modifier >= 3
                    && (KeyCodeCarries(FSymbols, keycode, XK_Alt_L) || KeyCodeCarries(FSymbols, keycode, XK_Alt_R)))
                    FAltMask = static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    if (FAltMask == 0)
        FAltMask = XCB_MOD_MASK_1;
}

std::vector<std::uint8_t> X11HotKeys::KeyCodesOf(std::uint8_t vk) const
{
    std::vector<std::uint8_t> result;
    const VirtualKey* key = FindVirtualKey(vk);
    if (!key || key->keysym == 0 || !FSymbols)
        return result;
    XcbReply<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(FSymbols, key->keysym));
    for (const xcb_keycode_t* k = keycodes.get(); k && *k != XCB_NO_SYMBOL; ++k) {
        if (std::find(result.begin(), result.end(), *k) == result.end())
            result.push_back(*k);
    }
    return result;
}

std::uint16_t X11HotKeys::MaskOf(std::uint32_t modifiers) const
{
    std::uint16_t mask = 0;
    if (modifiers & MOD_SHIFT_FLAG)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & MOD_CONTROL_FLAG)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_ALT_FLAG)
        mask |= FAltMask;
    return mask;
}

// A passive grab matches the exact modifier state, so the same combination
// is grabbed again with CapsLock and NumLock down.
std::vector<std::uint16_t> X11HotKeys::LockVariants() const
{
    std::vector<std::uint16_t> variants { 0, XCB_MOD_MASK_LOCK };
    if (FNumLockMask) {
        variants.push_back(FNumLockMask);
        variants.push_back(static_cast<std::uint16_t>(FNumLockMask | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

bool X11HotKeys::GrabAll(const Grab& grab)
{
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint32_t root : FRoots) {
        for (std::uint8_t keycode : grab.keycodes) {
            for (std::uint16_t variant : LockVariants()) {
                // Not owner_events: every press comes to the root grab, also
                // while one of our own windows has the focus.
                cookies.push_back(
                    xcb_grab_key_checked(FConnection, 0, root, static_cast<std::uint16_t>(grab.mask | variant), keycode,
                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
    }
    // Each check waits for its answer: a combination another client holds
    // is refused with BadAccess at once.
    bool ok = !cookies.empty();
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(FConnection, cookie)) {
            ok = false;
            std::free(error);
        }
    }
    if (!ok)
        UngrabAll(grab); // only this client's grabs go; another client's stay
    return ok;
}

void X11HotKeys::UngrabAll(const Grab& grab)
{
    for (std::uint32_t root : FRoots) {
        for (std::uint8_t keycode : grab.keycodes) {
            for (std::uint16_t variant : LockVariants())
                xcb_ungrab_key(FConnection, keycode, root, static_cast<std::uint16_t>(grab.mask | variant));
        }
    }
    xcb_flush(FConnection);
}

void X11HotKeys::Attach(std::function<void(int id)> onHotKey)
{
    FOnHotKey = std::move(onHotKey);
    if (!FFiltering && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        FFiltering = true;
    }
}

void X11HotKeys::Detach()
{
    if (FFiltering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    FFiltering = false;
    FOnHotKey = nullptr;
    if (FConnection) {
        for (const Grab& grab : FGrabs)
            UngrabAll(grab);
    }
    FGrabs.clear();
}

bool X11HotKeys::Register(int id, std::uint32_t modifiers, std::uint32_t key)
{
    if (!FConnection || key == 0 || key > 0xFF)
        return false;
    Grab grab { id, modifiers, static_cast<std::uint8_t>(key), MaskOf(modifiers),
        KeyCodesOf(static_cast<std::uint8_t>(key)) };
    if (grab.keycodes.empty())
        return false; // the key has no place on this keyboard
    // The server lets a client grab its own combination again; the system
    // refuses a second registration of one combination.
    for (const Grab& held : FGrabs) {
        if (held.id == id || (held.vk == grab.vk && held.modifiers == grab.modifiers))
            return false;
    }
    if (!GrabAll(grab))
        return false;
    FGrabs.push_back(std::move(grab));
    return true;
}

void X11HotKeys::Unregister(int id)
{
    auto it = std::find_if(FGrabs.begin(), FGrabs.end(), [id](const Grab& g) { return g.id == id; });
    if (it == FGrabs.end())
        return;
    UngrabAll(*it);
    FGrabs.erase(it);
}

// The keyboard map changed: the same keys may now sit on other keycodes and
// the lock keys on other modifiers.
void X11HotKeys::Regrab()
{
    for (const Grab& grab : FGrabs)
        UngrabAll(grab);
    ReadKeyboardMap();
    for (Grab& grab : FGrabs) {
        grab.mask = MaskOf(grab.modifiers);
        grab.keycodes = KeyCodesOf(grab.vk);
        // A combination that another client took meanwhile stays silent
        // until the registry registers it again.
        if (!grab.keycodes.empty() && !GrabAll(grab))
            grab.keycodes.clear();
    }
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request != XCB_MAPPING_POINTER)
            Regrab();
        return false; // Qt keeps its own keyboard map too
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Only Shift, Control and Alt count: lock bits never break a match.
    const std::uint16_t state = press->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | FAltMask);
    for (const Grab& grab : FGrabs) {
        if (grab.mask != state
            || std::find(grab.keycodes.begin(), grab.keycodes.end(), press->detail) == grab.keycodes.end())
            continue;
        if (type == XCB_KEY_PRESS && FOnHotKey) {
            // The callback runs inside Qt's event processing, which no
            // exception may cross: an error is shown once it is done.
            try {
                FOnHotKey(grab.id);
            } catch (...) {
                morunata::ReportLater(std::current_exception());
            }
        }
        return true; // the grabbed press and its release are ours alone
    }
    return false;
}
