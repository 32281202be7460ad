/*
 * Checks how a mail link is put together from an address and a program name, and that the built-in
 * home page, mail address and credit have a usable form. The link cases compare whole strings, so
 * the fixed frame and the escaping of both inserted parts are pinned at once.
 */
#include "app/info_texts.h"

#include <gtest/gtest.h>
#include <string>

using namespace morunata;

namespace {

TEST(MailLink, SubjectIsPercentEncodedSoNoFileNameChangesTheLink)
{
    // In "a&b?c#d%e.exe" the bare & would begin another header field and # would end the query, so
    // they come out as %26 and %23. Letters, digits and - . _ ~ stay as they are.
    const struct {
        const char* exeName;
        const char* link;
    } cases[] = {
        { "morunata.exe", "MailTo:morunata@localhost?subject=from%20%5Bmorunata.exe%5D%20user" },
        { "", "MailTo:morunata@localhost?subject=from%20%5B%5D%20user" },
        { "my clips.exe", "MailTo:morunata@localhost?subject=from%20%5Bmy%20clips.exe%5D%20user" },
        { "a&b?c#d%e.exe", "MailTo:morunata@localhost?subject=from%20%5Ba%26b%3Fc%23d%25e.exe%5D%20user" },
        { "x&body=hi.exe", "MailTo:morunata@localhost?subject=from%20%5Bx%26body%3Dhi.exe%5D%20user" },
        { "a+b;c/d.exe", "MailTo:morunata@localhost?subject=from%20%5Ba%2Bb%3Bc%2Fd.exe%5D%20user" },
        { "v1.2_beta-~x.exe", "MailTo:morunata@localhost?subject=from%20%5Bv1.2_beta-~x.exe%5D%20user" },
        // Shift-JIS bytes as the Windows program has them, UTF-8 as Linux has.
        { "\x83\x82\x83\x8B.exe", "MailTo:morunata@localhost?subject=from%20%5B%83%82%83%8B.exe%5D%20user" },
        { "\xE3\x83\xA2.exe", "MailTo:morunata@localhost?subject=from%20%5B%E3%83%A2.exe%5D%20user" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailLink("morunata@localhost", c.exeName), c.link) << c.exeName;
}

TEST(MailLink, AddressStaysOneAddress)
{
    // The @ and + stay bare here, while + in the subject becomes %2B. "%41@z" gives %2541, which
    // decodes to the %41 that was passed in and not to the letter A.
    const struct {
        const char* address;
        const char* link;
    } cases[] = {
        { "first.last+tag@example.org", "MailTo:first.last+tag@example.org?subject=from%20%5Bm%5D%20user" },
        { "x?cc=y@z", "MailTo:x%3Fcc%3Dy@z?subject=from%20%5Bm%5D%20user" },
        { "a,b@z", "MailTo:a%2Cb@z?subject=from%20%5Bm%5D%20user" },
        { "a#b@z", "MailTo:a%23b@z?subject=from%20%5Bm%5D%20user" },
        { "a b@z", "MailTo:a%20b@z?subject=from%20%5Bm%5D%20user" },
        { "%41@z", "MailTo:%2541@z?subject=from%20%5Bm%5D%20user" },
        { "a&subject=x@z", "MailTo:a%26subject%3Dx@z?subject=from%20%5Bm%5D%20user" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailLink(c.address, "m"), c.link) << c.address;
}

TEST(InfoTexts, BuildSettingsFillTheThreeTexts)
{
#ifdef _WIN32
    // The Windows build's default is a file beside the exe, named without a scheme.
    EXPECT_FALSE(InfoHomePage().empty());
#else
    EXPECT_NE(InfoHomePage().find("://"), std::string::npos) << InfoHomePage();
#endif
    // MailLink puts "MailTo:" in front itself, so an address with a scheme would give the link
    // two.
    const std::string mail = InfoMailAddress();
    EXPECT_NE(mail.find('@'), std::string::npos) << mail;
    EXPECT_EQ(mail.find(':'), std::string::npos) << "no scheme: " << mail;
    EXPECT_FALSE(InfoCredit().empty());
    EXPECT_EQ(InfoCredit().find('\n'), std::string::npos);
}

} // namespace
