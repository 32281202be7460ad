// The error box: caption the application title, the stop icon, one OK
// button, the message as ErrorBoxText gives it. Every event handler of the
// Windows program runs through ReportErrors, so that an error ends the
// handler and is shown, and the program carries on. An error inside a
// message that another program sent is shown after that message is answered.
#pragma once

#include <functional>
#include <string>
#include <windows.h>

namespace morunata::win {

// While a box with the same text is up, none opens.
void ShowErrorBox(const std::string& message);

// Runs the handler; an error it throws is shown in the error box. Whether
// the handler completed.
bool ReportErrors(const std::function<void()>& handler);

// The window that owns error boxes (the main window once it exists).
void SetErrorBoxOwner(HWND owner);

// Where ReportErrors sends the box's text; by default ShowErrorBox. Tests
// collect the texts instead of waiting on a box. nullptr restores the box.
using ErrorReporter = std::function<void(const std::string& message)>;
void SetErrorReporter(ErrorReporter reporter);

} // namespace morunata::win
