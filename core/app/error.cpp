/*
 * Holds the window title and closes error messages with a full stop.
 */
#include "app/error.h"

namespace morunata {

const char* const kApplicationTitle = "モルナタ";

std::string ErrorBoxText(const std::string& message)
{
    // Compared unsigned, so bytes from 0x80 up count as above '.'.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

} // namespace morunata
