/*
 * Widens single-byte text to UTF-8, one or two bytes per character.
 */
#include "clip/clip_text.h"

namespace morunata {

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size());
    for (unsigned char ch : latin1) {
        if (ch < 0x80) {
            utf8 += static_cast<char>(ch);
        } else {
            // 0xE9 becomes 0xC3 0xA9: top two bits, then low six.
            utf8 += static_cast<char>(0xc0 | (ch >> 6));
            utf8 += static_cast<char>(0x80 | (ch & 0x3f));
        }
    }
    return utf8;
}

} // namespace morunata
