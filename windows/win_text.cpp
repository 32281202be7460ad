/*
 * Converts between UTF-16 and bytes in UTF-8 or the ANSI code page, with one pair of helpers doing
 * the Win32 calls. A strict UTF-8 scanner decides which code page applies: once for a whole clip,
 * or run by run for a message.
 */
#include "win_text.h"

#include <windows.h>

namespace morunata::win {

namespace {

// The first call only measures and the second fills. Since the length is passed, no terminator is
// needed or added, and zero bytes inside the text survive.
std::wstring ToWide(UINT codePage, const char* bytes, std::size_t count)
{
    if (count == 0)
        return {};
    int n = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count), out.data(), n);
    return out;
}

std::string FromWide(UINT codePage, const std::wstring& wide)
{
    if (wide.empty())
        return {};
    int count = static_cast<int>(wide.size());
    int n = WideCharToMultiByte(codePage, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), count, out.data(), n, nullptr, nullptr);
    return out;
}

// Length of the UTF-8 sequence at s[i], or 0 when none starts there. Overlong
// forms, surrogates and values past U+10FFFF are no sequence.
std::size_t Utf8SequenceAt(const std::string& s, std::size_t i)
{
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xE2 >> 4 is 14, so 3. A continuation byte such
    // as 0x82 matches nothing and gives 0.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    // For a single byte this rereads the lead, so the index stays inside the string.
    auto c1 = static_cast<unsigned char>(s[i + (len > 1 ? 1 : 0)]);
    if (len == 2 && c < 0xC2)
        return 0;
    // E0 followed by less than A0 is overlong; ED followed by A0 or more would encode a surrogate.
    if (len == 3 && ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)))
        return 0;
    if (len == 4 && ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90) || c > 0xF4))
        return 0;
    return len;
}

} // namespace

std::wstring Utf8ToWide(const std::string& utf8)
{
    return ToWide(CP_UTF8, utf8.data(), utf8.size());
}

std::wstring AnsiToWide(const std::string& ansi)
{
    return ToWide(CP_ACP, ansi.data(), ansi.size());
}

std::string WideToUtf8(const std::wstring& wide)
{
    return FromWide(CP_UTF8, wide);
}

std::string WideToAnsi(const std::wstring& wide)
{
    return FromWide(CP_ACP, wide);
}

bool IsValidUtf8(const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = Utf8SequenceAt(bytes, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::wstring ClipToWide(const std::string& clip, bool mayBeCut)
{
    std::size_t i = 0;
    while (i < clip.size()) {
        std::size_t len = Utf8SequenceAt(clip, i);
        if (len == 0)
            break;
        i += len;
    }
    // A cut sequence: a lead byte and only continuation bytes to the end,
    // fewer than it needs.
    bool cutTail = mayBeCut && i < clip.size() && clip.size() - i < 4
        && (static_cast<unsigned char>(clip[i]) & 0xC0) == 0xC0 && [&] {
               for (std::size_t k = i + 1; k < clip.size(); ++k)
                   if ((static_cast<unsigned char>(clip[k]) & 0xC0) != 0x80)
                       return false;
               return true;
           }();
    // Only the first i bytes are converted, which leaves out the cut sequence: "ab" followed by E2
    // 82 gives "ab". Without mayBeCut the same bytes are read as ANSI.
    if (i == clip.size() || cutTail)
        return ToWide(CP_UTF8, clip.data(), i);
    return AnsiToWide(clip);
}

std::wstring MessageToWide(const std::string& message)
{
    std::wstring out;
    std::size_t i = 0;
    while (i < message.size()) {
        std::size_t start = i;
        // The first byte fixes the kind of the run, so the inner loop takes at least one step and
        // the outer one always advances. For "a", E9, "b" the runs are UTF-8, ANSI, UTF-8.
        bool utf8 = Utf8SequenceAt(message, i) != 0;
        while (i < message.size()) {
            std::size_t len = Utf8SequenceAt(message, i);
            if ((len != 0) != utf8)
                break;
            i += len ? len : 1;
        }
        out += ToWide(utf8 ? CP_UTF8 : CP_ACP, message.data() + start, i - start);
    }
    return out;
}

} // namespace morunata::win
