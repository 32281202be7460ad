#include "app/info_texts.h"

#include <cstring>

namespace morunata {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// Characters a mail address may carry as they are inside a mailto link. A
// ',' would start a second address and '?', '#', '%' would end or break the
// address, so those are encoded with the rest.
bool IsAddressChar(unsigned char c)
{
    return IsUnreserved(c) || (c != '\0' && std::strchr("!$'()*+;:@", c) != nullptr);
}

// Every byte outside `keep` as %XX; multi-byte text goes byte by byte.
template <typename Keep> std::string PercentEncode(const std::string& text, Keep keep)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

} // namespace

std::string InfoHomePage()
{
    return MORUNATA_HOME_PAGE;
}

std::string InfoMailAddress()
{
    return MORUNATA_MAIL;
}

std::string InfoCredit()
{
    return MORUNATA_CREDIT;
}

std::string MailLink(const std::string& mailAddress, const std::string& exeName)
{
    return "MailTo:" + PercentEncode(mailAddress, IsAddressChar)
        + "?subject=" + PercentEncode("from [" + exeName + "] user", IsUnreserved);
}

} // namespace morunata
