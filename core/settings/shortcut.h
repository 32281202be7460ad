// Key combinations as 16-bit values in Windows virtual-key numbering, and
// their text form ("Ctrl+F1"), shared by the menus, the settings file and the
// hot key registry.
#pragma once

#include <cstdint>
#include <string>

namespace morunata {

using TShortCut = std::uint16_t;

// Shift state as produced by ShortCutToKey: Shift 1, Alt 2, Ctrl 4.
using TShiftState = std::uint8_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;

constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// Names of the keys that the fixed name table does not cover. Each platform
// supplies its own: Win32 asks the keyboard layout, Linux keeps a table.
class KeyNames {
public:
    virtual ~KeyNames() = default;
    // The name of a virtual-key code, or the empty text when it has none.
    virtual std::string Name(std::uint8_t code) const = 0;
};

// The names used by ShortCutToText/TextToShortCut without an explicit table.
// Until a platform installs its own, keys outside the fixed table have no name.
const KeyNames& InstalledKeyNames();
void InstallKeyNames(const KeyNames* names); // nullptr restores the default

void ShortCutToKey(TShortCut value, std::uint16_t& key, TShiftState& shift);
std::string ShortCutToText(TShortCut value, const KeyNames& names);
TShortCut TextToShortCut(const std::string& text, const KeyNames& names);

inline std::string ShortCutToText(TShortCut value)
{
    return ShortCutToText(value, InstalledKeyNames());
}
inline TShortCut TextToShortCut(const std::string& text)
{
    return TextToShortCut(text, InstalledKeyNames());
}

} // namespace morunata
