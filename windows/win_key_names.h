// Names of the keys outside the fixed name table, from the keyboard layout.
#pragma once

#include "settings/shortcut.h"

namespace morunata::win {

class WinKeyNames : public KeyNames {
public:
    // MapVirtualKeyW(code, MAPVK_VK_TO_VSC), then GetKeyNameTextW(scan << 16),
    // as UTF-8; empty when the key has no scan code or the layout no name.
    std::string Name(std::uint8_t code) const override;
};

} // namespace morunata::win
