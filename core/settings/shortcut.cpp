/*
 * Converts a packed shortcut, a key code in the low bits plus modifier flags, to text such as
 * "Ctrl+A" and back. Both directions take key names from KeyName, which asks the fixed table first
 * and then a KeyNames provider. Parsing strips the modifier prefixes and then searches the codes
 * for one whose name matches. The installed provider is shared module state, held by a plain
 * pointer.
 */
#include "settings/shortcut.h"

#include <cctype>

namespace morunata {

namespace {

// Stands in when no provider is installed, so gKeyNames is never null and needs no test.
class NoKeyNames : public KeyNames {
public:
    std::string Name(std::uint8_t) const override { return {}; }
};

const NoKeyNames kNoKeyNames;
const KeyNames* gKeyNames = &kNoKeyNames;

// The fixed part of the name table; independent of language and layout.
std::string TableName(std::uint8_t code)
{
    switch (code) {
    case 0x08:
        return "BkSp";
    case 0x09:
        return "Tab";
    case 0x0D:
        return "Enter";
    case 0x1B:
        return "Esc";
    case 0x20:
        return "Space";
    case 0x21:
        return "PgUp";
    case 0x22:
        return "PgDn";
    case 0x23:
        return "End";
    case 0x24:
        return "Home";
    case 0x25:
        return "Left";
    case 0x26:
        return "Up";
    case 0x27:
        return "Right";
    case 0x28:
        return "Down";
    case 0x2D:
        return "Ins";
    case 0x2E:
        return "Del";
    default:
        break;
    }
    if ((code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A))
        return std::string(1, static_cast<char>(code));
    // These codes share their names with 0x30 to 0x39: 0x65 - 0x30 is 0x35, the character "5".
    // Parsing tries lower codes first, so "5" reads back as 0x35.
    if (code >= 0x60 && code <= 0x69)
        return std::string(1, static_cast<char>(code - 0x30));
    // 0x70 gives F1 and 0x87 gives F24.
    if (code >= 0x70 && code <= 0x87)
        return "F" + std::to_string(code - 0x6F);
    return {};
}

bool IsTableCode(std::uint8_t code)
{
    return !TableName(code).empty();
}

// The table wins, so a provider cannot rename its keys, and their stored text reads back under any
// provider.
std::string KeyName(std::uint8_t code, const KeyNames& names)
{
    return IsTableCode(code) ? TableName(code) : names.Name(code);
}

// Compares all of a after from, not just a prefix. from must not exceed a.size(), or the unsigned
// subtraction wraps.
bool EqualNoCase(const std::string& a, std::size_t from, const std::string& b)
{
    if (a.size() - from != b.size())
        return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // The casts matter: tolower is undefined for a negative char other than EOF.
        if (std::tolower(static_cast<unsigned char>(a[from + i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool StartsWithNoCase(const std::string& text, std::size_t from, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (from + i >= text.size())
            return false;
        if (std::tolower(static_cast<unsigned char>(text[from + i]))
            != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

} // namespace

const KeyNames& InstalledKeyNames()
{
    return *gKeyNames;
}

// The object is not copied or owned, so it must outlive its installation; null brings back the
// empty provider.
void InstallKeyNames(const KeyNames* names)
{
    gKeyNames = names ? names : &kNoKeyNames;
}

void ShortCutToKey(TShortCut value, std::uint16_t& key, TShiftState& shift)
{
    key = value & 0x1FFF;
    shift = 0;
    if (value & scShift)
        shift |= ssShift;
    if (value & scCtrl)
        shift |= ssCtrl;
    if (value & scAlt)
        shift |= ssAlt;
}

// Modifiers come out in a fixed order, as in "Shift+Ctrl+A". A key without a name gives empty
// text, even with modifiers set.
std::string ShortCutToText(TShortCut value, const KeyNames& names)
{
    std::string name = KeyName(static_cast<std::uint8_t>(value & 0xFF), names);
    if (name.empty())
        return {};
    std::string text;
    if (value & scShift)
        text += "Shift+";
    if (value & scCtrl)
        text += "Ctrl+";
    if (value & scAlt)
        text += "Alt+";
    return text + name;
}

// Prefixes may come in any order or letter case, and repeats are harmless. "^a" sets scCtrl, then
// "a" matches the name of 0x41.
TShortCut TextToShortCut(const std::string& text, const KeyNames& names)
{
    TShortCut modifiers = 0;
    std::size_t at = 0;
    for (;;) {
        if (StartsWithNoCase(text, at, "Shift+")) {
            at += 6;
            modifiers |= scShift;
        } else if (StartsWithNoCase(text, at, "^")) {
            at += 1;
            modifiers |= scCtrl;
        } else if (StartsWithNoCase(text, at, "Ctrl+")) {
            at += 5;
            modifiers |= scCtrl;
        } else if (StartsWithNoCase(text, at, "Alt+")) {
            at += 4;
            modifiers |= scAlt;
        } else {
            break;
        }
    }
    // Modifiers alone, or empty text, are no shortcut. This also keeps at within the text for
    // EqualNoCase.
    if (at >= text.size())
        return 0;
    // Codes above 255 are named by their low byte and repeat names tried
    // below, so the first match always lies in 8 to 255.
    for (int code = 8; code <= 255; ++code) {
        std::string name = KeyName(static_cast<std::uint8_t>(code), names);
        if (!name.empty() && EqualNoCase(text, at, name))
            return static_cast<TShortCut>(code | modifiers);
    }
    // An unknown key name discards the modifiers too.
    return 0;
}

} // namespace morunata
