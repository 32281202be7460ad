// Names of the keys outside the fixed name table, from the keyboard layout.
#pragma once

#include "settings/shortcut.h"

namespace morunata::win {

class WinKeyNames : public KeyNames {
public:
    // MapVirtualKeyA(code, 0), then GetKeyNameTextA(scan << 16, buf, 256);
    // empty when the key has no scan code or the layout no name.
    std::string Name(std::uint8_t code) const override;
};

} // namespace morunata::win
