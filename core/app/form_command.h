// The program commands that are plain calls of the main window's logic, for
// both platforms to apply the same way, whatever carried them.
#pragma once

#include "app/command_line.h"

namespace morunata {

class TMainForm;

// Runs the command's handler; false for a command that is not such a call
// (show, quit: each platform has its own way with those).
bool ApplyFormCommand(Command command, TMainForm& form);

} // namespace morunata
