// The texts of the about box. The home page, the mail address and the credit
// line are build settings.
#pragma once

#include <string>

namespace morunata {

std::string InfoHomePage();
std::string InfoMailAddress();
std::string InfoCredit();

// The link that starts a message to the contact address with the subject
// "from [<exe name>] user", percent-encoded so that no file name can change
// the link.
std::string MailLink(const std::string& mailAddress, const std::string& exeName);

} // namespace morunata
