#include "win_text.h"

#include <windows.h>

namespace morunata::win {

namespace {

std::wstring ToWide(UINT codePage, const char* bytes, int count)
{
    if (count <= 0)
        return {};
    int n = MultiByteToWideChar(codePage, 0, bytes, count, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes, count, out.data(), n);
    return out;
}

// Length of the UTF-8 sequence at s[i], or 0 when none starts there.
std::size_t Utf8SequenceAt(const std::string& s, std::size_t i)
{
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    if (len == 2 && c < 0xC2)
        return 0; // overlong
    return len;
}

} // namespace

std::wstring Utf8ToWide(const std::string& utf8)
{
    return ToWide(CP_UTF8, utf8.data(), static_cast<int>(utf8.size()));
}

std::wstring AnsiToWide(const std::string& ansi)
{
    return ToWide(CP_ACP, ansi.data(), static_cast<int>(ansi.size()));
}

std::string WideToUtf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    int count = static_cast<int>(wide.size());
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring MessageToWide(const std::string& message)
{
    std::wstring out;
    std::size_t i = 0;
    while (i < message.size()) {
        std::size_t start = i;
        bool utf8 = Utf8SequenceAt(message, i) != 0;
        while (i < message.size()) {
            std::size_t len = Utf8SequenceAt(message, i);
            if ((len != 0) != utf8)
                break;
            i += len ? len : 1;
        }
        const char* run = message.data() + start;
        out += ToWide(utf8 ? CP_UTF8 : CP_ACP, run, static_cast<int>(i - start));
    }
    return out;
}

} // namespace morunata::win
