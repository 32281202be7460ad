// The words of a later start (`morunata.exe take on`, ...) for the program
// already running on the same folder: carried to its main window in a
// WM_COPYDATA message, and run there by the same handlers as the menu's.
#pragma once

#include "app/command_line.h"

#include <optional>
#include <windows.h>

namespace morunata {
class TMainForm;
}

namespace morunata::win {

// The program command of the command line; nothing for no words, for words
// not understood and for a command that is not a call of the window's logic
// (those keep their old way: the program starts or shows its window).
std::optional<Command> ProgramCommandOf(const wchar_t* commandLine);

// Hands the command to the window; whether it was understood there.
bool SendProgramCommand(HWND window, Command command);

// The window's side: runs the command of a WM_COPYDATA message. Whether the
// message was such a command.
bool ReceiveProgramCommand(const COPYDATASTRUCT& data, TMainForm& form);

} // namespace morunata::win
