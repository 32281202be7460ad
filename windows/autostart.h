// Starting the program at login: the value "morunata" under the user's
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run, holding the quoted
// path of this exe. Only `morunata.exe autostart on|off` changes it.
#pragma once

#include <optional>
#include <string>

namespace morunata::win {

// The command line "autostart", "autostart on" or "autostart off": carried
// out and the resulting state reported, on standard output or the console of
// the program that started this one; the exit code (0 done, 1 failed, 2
// words not understood). Any other command line: nullopt, and the program
// starts as usual.
std::optional<int> RunAutostartCommand(const wchar_t* commandLine);

// The Run value this exe writes: its full path in double quotes.
std::wstring AutostartValueForThisExe();
// The Run value that is set, if any.
std::optional<std::wstring> ReadAutostart();
// Writes or removes the Run value; throws Error with the system's message.
void WriteAutostart(bool on);

} // namespace morunata::win
