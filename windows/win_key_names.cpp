#include "win_key_names.h"

#include "win_text.h"

#include <windows.h>

namespace morunata::win {

std::string WinKeyNames::Name(std::uint8_t code) const
{
    UINT scan = MapVirtualKeyW(code, MAPVK_VK_TO_VSC);
    if (scan == 0)
        return {};
    wchar_t buffer[256] = {};
    // The extended-key bit stays clear: keys that differ only by it share a name.
    int n = GetKeyNameTextW(static_cast<LONG>((scan & 0xFF) << 16), buffer, 256);
    if (n <= 0)
        return {};
    // UTF-8, as every text inside.
    return WideToUtf8(std::wstring(buffer, static_cast<std::size_t>(n < 256 ? n : 255)));
}

} // namespace morunata::win
