// The program's command line: the words that drive the program already
// running for a program folder (record, play, ...), the words answered on the
// spot (--help, --version, autostart), and the usage text. Portable: each
// platform carries the commands to its running program its own way.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morunata {

enum class Command {
    None, // no word: start the program, or show the one already running
    Record,
    Play,
    Stop,
    First,
    Last,
    Show,
    Quit,
    // The play options: alone each turns its option over, as its menu item does.
    Reverse,
    ReverseOn,
    ReverseOff,
    Take,
    TakeOn,
    TakeOff,
    Once,
    OnceOn,
    OnceOff,
    Split,
    Autostart,
    Help,
    Version,
};

enum class AutostartChange { Query, On, Off };

struct CommandLine {
    Command command = Command::None;
    AutostartChange autostart = AutostartChange::Query;
    // Set when the words were not understood: what was wrong with them.
    std::string error;
};

// Exit codes: done, failed, words not understood.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// words: the arguments after the program's own name.
CommandLine ParseCommandLine(const std::vector<std::string>& words);

// Whether the command goes to the running program (and starts one when none
// runs), rather than being answered by this process.
bool IsProgramCommand(Command command);

// The word that names a program command on the channel to the running
// program, and back. Only program commands have one.
std::string CommandWord(Command command);
std::optional<Command> ProgramCommandFromWord(const std::string& word);

std::string UsageText();
// The version of the build, as the project names it ("1.0.0").
const char* ProgramVersion();
// What --version prints: "morunata 1.0.0".
std::string VersionText();

} // namespace morunata
