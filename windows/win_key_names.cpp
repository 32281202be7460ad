#include "win_key_names.h"

#include <windows.h>

namespace morunata::win {

std::string WinKeyNames::Name(std::uint8_t code) const
{
    UINT scan = MapVirtualKeyA(code, 0);
    if (scan == 0)
        return {};
    char buffer[256] = {};
    // The extended-key bit stays clear: keys that differ only by it share a name.
    int n = GetKeyNameTextA(static_cast<LONG>((scan & 0xFF) << 16), buffer, sizeof buffer);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n < 256 ? n : 255));
}

} // namespace morunata::win
