// What a start of the program does with its command line before any window:
// it answers --help, --version and autostart itself, hands a command (or,
// with none, "show") to the program already running for the program folder,
// or takes the folder for a program of its own. A command with no program
// running starts one apart (its own session, no terminal, no output) and
// hands it the command as above.
#pragma once

#include "app/command_line.h"
#include "app/instance_channel.h"

#include <memory>
#include <string>

struct StartDecision {
    // This process is the program for the folder.
    bool runProgram = false;
    // How to end when it is not.
    int exitCode = morunata::kExitDone;
    // The command to apply once the program's window is up (none for a
    // program started apart, which gets its command over the channel).
    morunata::Command command = morunata::Command::None;
    // Held until the process ends; none when the folder could not be locked.
    std::unique_ptr<FolderLock> lock;
    // A program started apart: why it cannot start at all (no display)
    // still reaches the start's stderr, until the program lets it go.
    bool apart = false;
};

StartDecision DecideStart(int argc, char* argv[]);

// Sends a program started apart's stderr to /dev/null, as its other
// output, once it knows it can run: nothing then holds the start's output
// open, whatever the program meets later.
void LetGoOfStarter(const StartDecision& start);
