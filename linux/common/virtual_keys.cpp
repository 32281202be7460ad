/*
 * Translates between virtual-key codes, Qt keys, X keysyms and names through one constant table,
 * which each lookup scans from the top, so the first row wins where several share a Qt key or
 * keysym. A Qt key goes through up to three searches: the keypad rows, the other rows, then a
 * second table of keys that Qt reports under another name. The two shortcut functions build on
 * these lookups and carry Shift, Ctrl and Alt across as separate bits.
 */
#include "common/virtual_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace {

// One row per virtual-key code that an X11 keyboard can produce. Codes the
// fixed name table names carry no name here. Letters and digits use their
// unshifted keysyms, which is what a key grab wants.
constexpr VirtualKey kKeys[] = {
    { 0x08, Qt::Key_Backspace, XK_BackSpace, nullptr },
    { 0x09, Qt::Key_Tab, XK_Tab, nullptr },
    { 0x0C, Qt::Key_Clear, XK_KP_Begin, "Num 5" },
    { 0x0D, Qt::Key_Return, XK_Return, nullptr },
    { 0x10, Qt::Key_Shift, XK_Shift_L, "Shift" },
    { 0x11, Qt::Key_Control, XK_Control_L, "Ctrl" },
    { 0x12, Qt::Key_Alt, XK_Alt_L, "Alt" },
    { 0x13, Qt::Key_Pause, XK_Pause, "Pause" },
    { 0x14, Qt::Key_CapsLock, XK_Caps_Lock, "Caps Lock" },
    { 0x19, Qt::Key_Zenkaku_Hankaku, XK_Zenkaku_Hankaku, "Zenkaku/Hankaku" },
    { 0x1B, Qt::Key_Escape, XK_Escape, nullptr },
    { 0x1C, Qt::Key_Henkan, XK_Henkan, "Convert" },
    { 0x1D, Qt::Key_Muhenkan, XK_Muhenkan, "Nonconvert" },
    { 0x20, Qt::Key_Space, XK_space, nullptr },
    { 0x21, Qt::Key_PageUp, XK_Prior, nullptr },
    { 0x22, Qt::Key_PageDown, XK_Next, nullptr },
    { 0x23, Qt::Key_End, XK_End, nullptr },
    { 0x24, Qt::Key_Home, XK_Home, nullptr },
    { 0x25, Qt::Key_Left, XK_Left, nullptr },
    { 0x26, Qt::Key_Up, XK_Up, nullptr },
    { 0x27, Qt::Key_Right, XK_Right, nullptr },
    { 0x28, Qt::Key_Down, XK_Down, nullptr },
    { 0x29, Qt::Key_Select, XK_Select, "Select" },
    { 0x2B, Qt::Key_Execute, XK_Execute, "Execute" },
    { 0x2C, Qt::Key_Print, XK_Print, "Print Screen" },
    { 0x2D, Qt::Key_Insert, XK_Insert, nullptr },
    { 0x2E, Qt::Key_Delete, XK_Delete, nullptr },
    { 0x2F, Qt::Key_Help, XK_Help, "Help" },
    { 0x30, Qt::Key_0, XK_0, nullptr },
    { 0x31, Qt::Key_1, XK_1, nullptr },
    { 0x32, Qt::Key_2, XK_2, nullptr },
    { 0x33, Qt::Key_3, XK_3, nullptr },
    { 0x34, Qt::Key_4, XK_4, nullptr },
    { 0x35, Qt::Key_5, XK_5, nullptr },
    { 0x36, Qt::Key_6, XK_6, nullptr },
    { 0x37, Qt::Key_7, XK_7, nullptr },
    { 0x38, Qt::Key_8, XK_8, nullptr },
    { 0x39, Qt::Key_9, XK_9, nullptr },
    { 0x41, Qt::Key_A, XK_a, nullptr },
    { 0x42, Qt::Key_B, XK_b, nullptr },
    { 0x43, Qt::Key_C, XK_c, nullptr },
    { 0x44, Qt::Key_D, XK_d, nullptr },
    { 0x45, Qt::Key_E, XK_e, nullptr },
    { 0x46, Qt::Key_F, XK_f, nullptr },
    { 0x47, Qt::Key_G, XK_g, nullptr },
    { 0x48, Qt::Key_H, XK_h, nullptr },
    { 0x49, Qt::Key_I, XK_i, nullptr },
    { 0x4A, Qt::Key_J, XK_j, nullptr },
    { 0x4B, Qt::Key_K, XK_k, nullptr },
    { 0x4C, Qt::Key_L, XK_l, nullptr },
    { 0x4D, Qt::Key_M, XK_m, nullptr },
    { 0x4E, Qt::Key_N, XK_n, nullptr },
    { 0x4F, Qt::Key_O, XK_o, nullptr },
    { 0x50, Qt::Key_P, XK_p, nullptr },
    { 0x51, Qt::Key_Q, XK_q, nullptr },
    { 0x52, Qt::Key_R, XK_r, nullptr },
    { 0x53, Qt::Key_S, XK_s, nullptr },
    { 0x54, Qt::Key_T, XK_t, nullptr },
    { 0x55, Qt::Key_U, XK_u, nullptr },
    { 0x56, Qt::Key_V, XK_v, nullptr },
    { 0x57, Qt::Key_W, XK_w, nullptr },
    { 0x58, Qt::Key_X, XK_x, nullptr },
    { 0x59, Qt::Key_Y, XK_y, nullptr },
    { 0x5A, Qt::Key_Z, XK_z, nullptr },
    { 0x5B, Qt::Key_Meta, XK_Super_L, "Left Windows" },
    { 0x5C, Qt::Key_Meta, XK_Super_R, "Right Windows" },
    { 0x5D, Qt::Key_Menu, XK_Menu, "Application" },
    { 0x5F, Qt::Key_Sleep, XF86XK_Sleep, "Sleep" },
    // The numeric keypad, as Qt reports it with the keypad modifier.
    { 0x60, Qt::Key_0, XK_KP_0, nullptr },
    { 0x61, Qt::Key_1, XK_KP_1, nullptr },
    { 0x62, Qt::Key_2, XK_KP_2, nullptr },
    { 0x63, Qt::Key_3, XK_KP_3, nullptr },
    { 0x64, Qt::Key_4, XK_KP_4, nullptr },
    { 0x65, Qt::Key_5, XK_KP_5, nullptr },
    { 0x66, Qt::Key_6, XK_KP_6, nullptr },
    { 0x67, Qt::Key_7, XK_KP_7, nullptr },
    { 0x68, Qt::Key_8, XK_KP_8, nullptr },
    { 0x69, Qt::Key_9, XK_KP_9, nullptr },
    { 0x6A, Qt::Key_Asterisk, XK_KP_Multiply, "Num *" },
    { 0x6B, Qt::Key_Plus, XK_KP_Add, "Num +" },
    { 0x6C, Qt::Key_Comma, XK_KP_Separator, "Num ," },
    { 0x6D, Qt::Key_Minus, XK_KP_Subtract, "Num -" },
    { 0x6E, Qt::Key_Period, XK_KP_Decimal, "Num Del" },
    { 0x6F, Qt::Key_Slash, XK_KP_Divide, "Num /" },
    { 0x70, Qt::Key_F1, XK_F1, nullptr },
    { 0x71, Qt::Key_F2, XK_F2, nullptr },
    { 0x72, Qt::Key_F3, XK_F3, nullptr },
    { 0x73, Qt::Key_F4, XK_F4, nullptr },
    { 0x74, Qt::Key_F5, XK_F5, nullptr },
    { 0x75, Qt::Key_F6, XK_F6, nullptr },
    { 0x76, Qt::Key_F7, XK_F7, nullptr },
    { 0x77, Qt::Key_F8, XK_F8, nullptr },
    { 0x78, Qt::Key_F9, XK_F9, nullptr },
    { 0x79, Qt::Key_F10, XK_F10, nullptr },
    { 0x7A, Qt::Key_F11, XK_F11, nullptr },
    { 0x7B, Qt::Key_F12, XK_F12, nullptr },
    { 0x7C, Qt::Key_F13, XK_F13, nullptr },
    { 0x7D, Qt::Key_F14, XK_F14, nullptr },
    { 0x7E, Qt::Key_F15, XK_F15, nullptr },
    { 0x7F, Qt::Key_F16, XK_F16, nullptr },
    { 0x80, Qt::Key_F17, XK_F17, nullptr },
    { 0x81, Qt::Key_F18, XK_F18, nullptr },
    { 0x82, Qt::Key_F19, XK_F19, nullptr },
    { 0x83, Qt::Key_F20, XK_F20, nullptr },
    { 0x84, Qt::Key_F21, XK_F21, nullptr },
    { 0x85, Qt::Key_F22, XK_F22, nullptr },
    { 0x86, Qt::Key_F23, XK_F23, nullptr },
    { 0x87, Qt::Key_F24, XK_F24, nullptr },
    { 0x90, Qt::Key_NumLock, XK_Num_Lock, "Num Lock" },
    { 0x91, Qt::Key_ScrollLock, XK_Scroll_Lock, "Scroll Lock" },
    // Left and right modifier keys: Qt does not tell them apart.
    { 0xA0, 0, XK_Shift_L, "Shift" },
    { 0xA1, 0, XK_Shift_R, "Right Shift" },
    { 0xA2, 0, XK_Control_L, "Ctrl" },
    { 0xA3, 0, XK_Control_R, "Right Ctrl" },
    { 0xA4, 0, XK_Alt_L, "Alt" },
    { 0xA5, 0, XK_Alt_R, "Right Alt" },
    { 0xA6, Qt::Key_Back, XF86XK_Back, "Browser Back" },
    { 0xA7, Qt::Key_Forward, XF86XK_Forward, "Browser Forward" },
    { 0xA8, Qt::Key_Refresh, XF86XK_Refresh, "Browser Refresh" },
    { 0xA9, Qt::Key_Stop, XF86XK_Stop, "Browser Stop" },
    { 0xAA, Qt::Key_Search, XF86XK_Search, "Browser Search" },
    { 0xAB, Qt::Key_Favorites, XF86XK_Favorites, "Browser Favorites" },
    { 0xAC, Qt::Key_HomePage, XF86XK_HomePage, "Browser Home" },
    { 0xAD, Qt::Key_VolumeMute, XF86XK_AudioMute, "Volume Mute" },
    { 0xAE, Qt::Key_VolumeDown, XF86XK_AudioLowerVolume, "Volume Down" },
    { 0xAF, Qt::Key_VolumeUp, XF86XK_AudioRaiseVolume, "Volume Up" },
    { 0xB0, Qt::Key_MediaNext, XF86XK_AudioNext, "Next Track" },
    { 0xB1, Qt::Key_MediaPrevious, XF86XK_AudioPrev, "Previous Track" },
    { 0xB2, Qt::Key_MediaStop, XF86XK_AudioStop, "Stop Media" },
    { 0xB3, Qt::Key_MediaPlay, XF86XK_AudioPlay, "Play/Pause Media" },
    { 0xB4, Qt::Key_LaunchMail, XF86XK_Mail, "Start Mail" },
    { 0xB5, Qt::Key_LaunchMedia, XF86XK_AudioMedia, "Select Media" },
    { 0xB6, Qt::Key_Launch0, XF86XK_MyComputer, "Start Application 1" },
    { 0xB7, Qt::Key_Launch1, XF86XK_Calculator, "Start Application 2" },
    // Punctuation, named as on a US keyboard.
    { 0xBA, Qt::Key_Semicolon, XK_semicolon, ";" },
    { 0xBB, Qt::Key_Equal, XK_equal, "=" },
    { 0xBC, Qt::Key_Comma, XK_comma, "," },
    { 0xBD, Qt::Key_Minus, XK_minus, "-" },
    { 0xBE, Qt::Key_Period, XK_period, "." },
    { 0xBF, Qt::Key_Slash, XK_slash, "/" },
    { 0xC0, Qt::Key_QuoteLeft, XK_grave, "`" },
    { 0xDB, Qt::Key_BracketLeft, XK_bracketleft, "[" },
    { 0xDC, Qt::Key_Backslash, XK_backslash, "\\" },
    { 0xDD, Qt::Key_BracketRight, XK_bracketright, "]" },
    { 0xDE, Qt::Key_Apostrophe, XK_apostrophe, "'" },
};

// Tells apart rows that share a Qt key: Key_5 stands at both 0x35 and 0x65, and only the second is
// a keypad code. "Num 5" at 0x0C lies outside the range, so it is found as a main key.
bool IsKeypadCode(std::uint8_t vk)
{
    return vk >= 0x60 && vk <= 0x6F;
}

// Qt reports a key pressed with Shift as the shifted character; on a US
// layout these are the keys that carry them.
struct ShiftedKey {
    int qtKey;
    // Must have a row in kKeys, because the search ends with a lookup of this code.
    std::uint8_t vk;
};
// Searched only after kKeys has failed. The last three entries are not symbols: Backtab is what Qt
// makes of Shift+Tab, Enter is the keypad's Enter key, and AltGr leads to the right Alt row, which
// has no Qt key of its own to be found by.
constexpr ShiftedKey kShiftedKeys[] = {
    { Qt::Key_Exclam, 0x31 },
    { Qt::Key_At, 0x32 },
    { Qt::Key_NumberSign, 0x33 },
    { Qt::Key_Dollar, 0x34 },
    { Qt::Key_Percent, 0x35 },
    { Qt::Key_AsciiCircum, 0x36 },
    { Qt::Key_Ampersand, 0x37 },
    { Qt::Key_Asterisk, 0x38 },
    { Qt::Key_ParenLeft, 0x39 },
    { Qt::Key_ParenRight, 0x30 },
    { Qt::Key_Colon, 0xBA },
    { Qt::Key_Plus, 0xBB },
    { Qt::Key_Less, 0xBC },
    { Qt::Key_Underscore, 0xBD },
    { Qt::Key_Greater, 0xBE },
    { Qt::Key_Question, 0xBF },
    { Qt::Key_AsciiTilde, 0xC0 },
    { Qt::Key_BraceLeft, 0xDB },
    { Qt::Key_Bar, 0xDC },
    { Qt::Key_BraceRight, 0xDD },
    { Qt::Key_QuoteDbl, 0xDE },
    { Qt::Key_Backtab, 0x09 },
    { Qt::Key_Enter, 0x0D },
    { Qt::Key_AltGr, 0xA5 },
};

// Finds a row on one side of the keypad divide only: a main row never answers for a keypad key
// here, nor the other way round. Key_Meta stands in two rows, and the first, 0x5B, is the one
// returned.
const VirtualKey* FindByQtKey(int qtKey, bool keypad)
{
    // The left and right modifier rows hold 0 for "no Qt key"; without this test, a key of 0 would
    // match the first of them, 0xA0.
    if (qtKey == 0)
        return nullptr;
    for (const VirtualKey& key : kKeys) {
        if (key.qtKey == qtKey && IsKeypadCode(key.vk) == keypad)
            return &key;
    }
    return nullptr;
}

} // namespace

// Codes are unique in the table, so at most one row matches. The row returned is part of the
// constant table: it stays valid while the program runs and must not be freed.
const VirtualKey* FindVirtualKey(std::uint8_t vk)
{
    for (const VirtualKey& key : kKeys) {
        if (key.vk == vk)
            return &key;
    }
    return nullptr;
}

// Takes the key as one from the main keyboard: Key_5 gives 0x35, and Key_Asterisk gives 0x38, the
// 8 key, not the keypad's 0x6A.
const VirtualKey* FindVirtualKeyByQtKey(int qtKey)
{
    return FindVirtualKeyByQtKey(qtKey, false);
}

const VirtualKey* FindVirtualKeyByQtKey(int qtKey, bool keypad)
{
    // With NumLock off the keypad sends navigation keys, which have no
    // keypad codes of their own: fall back to the main keys.
    if (keypad) {
        // Must come before the main search, or the keypad's minus, 0x6D, would be taken for the
        // main one, 0xBD.
        if (const VirtualKey* key = FindByQtKey(qtKey, true))
            return key;
    }
    // Keypad rows are left out here even when the key did not come from the keypad search.
    // Key_Plus without the keypad flag thus skips 0x6B and goes on to the shifted table, which
    // gives 0xBB.
    if (const VirtualKey* key = FindByQtKey(qtKey, false))
        return key;
    for (const ShiftedKey& shifted : kShiftedKeys) {
        if (shifted.qtKey == qtKey)
            return FindVirtualKey(shifted.vk);
    }
    return nullptr;
}

// Left Shift, Ctrl and Alt each have two rows with the same keysym, and the general one comes
// first: XK_Shift_L gives 0x10, not 0xA0, while XK_Shift_R gives 0xA1. Reordering the table would
// change this. Shifted symbols such as XK_exclam are not traced back to their key here and give
// nullptr.
const VirtualKey* FindVirtualKeyByKeysym(std::uint32_t keysym)
{
    // 0 is X's NoSymbol, the keysym of a key position with nothing on it.
    if (keysym == 0)
        return nullptr;
    // Keysyms of letters come upper-case when Shift or Caps Lock is down.
    if (keysym >= XK_A && keysym <= XK_Z)
        keysym += XK_a - XK_A;
    for (const VirtualKey& key : kKeys) {
        if (key.keysym == keysym)
            return &key;
    }
    return nullptr;
}

// Packs the key's code into the low byte and adds a flag for each of Shift, Ctrl and Alt. Other
// modifiers, such as Meta, are dropped. Ctrl+Shift with Key_Exclam becomes 0x31 with scShift and
// scCtrl, the same value as Ctrl+Shift with Key_1.
morunata::TShortCut ShortCutFromQt(QKeyCombination combination)
{
    Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // The keypad flag is used up in choosing the code, 0x65 rather than 0x35 for a 5, and needs no
    // bit of its own in the value.
    const VirtualKey* key = FindVirtualKeyByQtKey(combination.key(), modifiers.testFlag(Qt::KeypadModifier));
    // No row has code 0, so 0 cannot be mistaken for a real key. The modifiers are lost with it.
    if (!key)
        return 0;
    morunata::TShortCut value = key->vk;
    if (modifiers.testFlag(Qt::ShiftModifier))
        value |= morunata::scShift;
    if (modifiers.testFlag(Qt::ControlModifier))
        value |= morunata::scCtrl;
    if (modifiers.testFlag(Qt::AltModifier))
        value |= morunata::scAlt;
    return value;
}

// Undoes ShortCutFromQt, but with the unshifted key: a value made from Shift and Key_Plus holds
// 0xBB and comes back as Shift and Key_Equal, which packs to the same value again.
QKeySequence ShortCutToQt(morunata::TShortCut value)
{
    // Only the low byte is the key; the mask keeps the modifier flags out of the lookup.
    const VirtualKey* key = FindVirtualKey(static_cast<std::uint8_t>(value & 0xFF));
    // Rows without a Qt key, such as 0xA1 for the right Shift, cannot be written as a sequence and
    // give an empty one, like an unknown code.
    if (!key || key->qtKey == 0)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (value & morunata::scShift)
        modifiers |= Qt::ShiftModifier;
    if (value & morunata::scCtrl)
        modifiers |= Qt::ControlModifier;
    if (value & morunata::scAlt)
        modifiers |= Qt::AltModifier;
    // Puts back what the code alone tells: 0x60 becomes Key_0 with the keypad flag. Without it,
    // 0x60 and 0x30 would give the same sequence, and reading it back would yield 0x30.
    if (IsKeypadCode(key->vk))
        modifiers |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key->qtKey)));
}

// Gives an empty string both for a code with no row and for a row without a name: 0x13 gives
// "Pause", while 0x41, the letter A, gives nothing.
std::string LinuxKeyNames::Name(std::uint8_t code) const
{
    const VirtualKey* key = FindVirtualKey(code);
    // The name is tested before use, because a std::string must not be built from a null pointer.
    return key && key->name ? key->name : std::string();
}
