// Errors carry the system's own message; each platform's event dispatch
// catches them and shows the error box.
#pragma once

#include <stdexcept>
#include <string>

namespace morunata {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

// A failure to save the window's settings: reported, but it keeps no window
// open, since nothing the user recorded is lost by it.
class SettingsError : public Error {
public:
    using Error::Error;
};

// The text of the error box: the message, plus "." when its last byte sorts
// after "." (so Japanese messages end with a full stop).
std::string ErrorBoxText(const std::string& message);

// The application title, used as every window's caption.
extern const char* const kApplicationTitle;

} // namespace morunata
