// A command from a later start (`morunata play`, ...) applied to the running
// program: the same handlers as the menu's.
#pragma once

#include "app/command_line.h"

class QWidget;
namespace morunata {
class TMainForm;
}

// False when the window is closed already: the program is ending.
bool ApplyProgramCommand(morunata::Command command, morunata::TMainForm& form, QWidget& window);
