/*
 * Turns the program's arguments into a CommandLine, and translates program commands to and from
 * their channel words. Both directions read one table, kProgramWords, and having a row there is
 * what makes a command a program command. The parser looks words up in the same table, after
 * handling autostart and the play options, which may take a second word.
 */
#include "app/command_line.h"

#include <array>
#include <utility>

#ifndef MORUNATA_VERSION
#error "MORUNATA_VERSION is set by the build"
#endif

namespace morunata {

namespace {

// A play option's word may be followed by on or off; on the channel the two
// words go as one, "reverse on".
constexpr std::array<std::pair<Command, const char*>, 17> kProgramWords { {
    { Command::Record, "record" },
    { Command::Play, "play" },
    { Command::Stop, "stop" },
    { Command::First, "first" },
    { Command::Last, "last" },
    { Command::Show, "show" },
    { Command::Quit, "quit" },
    { Command::Reverse, "reverse" },
    { Command::ReverseOn, "reverse on" },
    { Command::ReverseOff, "reverse off" },
    { Command::Take, "take" },
    { Command::TakeOn, "take on" },
    { Command::TakeOff, "take off" },
    { Command::Once, "once" },
    { Command::OnceOn, "once on" },
    { Command::OnceOff, "once off" },
    { Command::Split, "split" },
} };

// Matches the bare word only; "reverse on" gives false.
bool IsPlayOptionWord(const std::string& word)
{
    return word == "reverse" || word == "take" || word == "once";
}

// Leaves error empty, which is how a caller tells success.
CommandLine Understood(Command command, AutostartChange autostart = AutostartChange::Query)
{
    CommandLine line;
    line.command = command;
    line.autostart = autostart;
    return line;
}

// The command stays None, which also means a plain start, so error has to be looked at before
// command.
CommandLine NotUnderstood(std::string error)
{
    CommandLine line;
    line.error = std::move(error);
    return line;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& words)
{
    if (words.empty())
        return Understood(Command::None);
    const std::string& word = words[0];
    // Handled apart from the table, as autostart has no row in it and is the one command that
    // fills the second field.
    if (word == "autostart") {
        if (words.size() == 1)
            return Understood(Command::Autostart);
        if (words.size() == 2 && words[1] == "on")
            return Understood(Command::Autostart, AutostartChange::On);
        if (words.size() == 2 && words[1] == "off")
            return Understood(Command::Autostart, AutostartChange::Off);
        return NotUnderstood("autostart takes on or off");
    }
    // The lookups below are dereferenced unchecked. That holds because each of the three words has
    // its bare, on and off rows in kProgramWords; a new option word needs all three rows as well.
    if (IsPlayOptionWord(word)) {
        if (words.size() == 1)
            return Understood(*ProgramCommandFromWord(word));
        if (words.size() == 2 && (words[1] == "on" || words[1] == "off"))
            return Understood(*ProgramCommandFromWord(word + " " + words[1]));
        return NotUnderstood(word + " takes on or off");
    }
    // One argument holding a space, such as a quoted "reverse on", is refused as unknown, although
    // the table has that very word.
    Command command = Command::None;
    if (word == "-h" || word == "--help")
        command = Command::Help;
    else if (word == "--version")
        command = Command::Version;
    // A word of the channel that holds a space ("reverse on") is two words here.
    else if (auto found = word.find(' ') == std::string::npos ? ProgramCommandFromWord(word) : std::nullopt)
        command = *found;
    else
        return NotUnderstood("unknown command '" + word + "'");
    // Checked after the lookup, so the first word is judged first: "play now" is told that 'play'
    // takes no further words, while "foo now" is told that 'foo' is unknown.
    if (words.size() > 1)
        return NotUnderstood("'" + word + "' takes no further words");
    return Understood(command);
}

bool IsProgramCommand(Command command)
{
    // None, Autostart, Help and Version have no row, so their word is empty and the answer is
    // false.
    return !CommandWord(command).empty();
}

std::string CommandWord(Command command)
{
    for (const auto& [known, word] : kProgramWords) {
        if (known == command)
            return word;
    }
    return {};
}

std::optional<Command> ProgramCommandFromWord(const std::string& word)
{
    // The match is exact, including case and the single space: "reverse on" is found, "Reverse on"
    // is not.
    for (const auto& [command, known] : kProgramWords) {
        if (word == known)
            return command;
    }
    return std::nullopt;
}

std::string UsageText()
{
    // Written by hand, apart from the table: a new command needs its line here too.
    return "Usage: morunata [COMMAND]\n"
           "Records the text copied to the clipboard and plays it back, one entry per paste.\n"
           "\n"
           "With no command, starts the program, or shows the window of the one that\n"
           "already runs for this program folder.\n"
           "\n"
           "Commands for the running program (started first when none runs):\n"
           "  record              record every copied text\n"
           "  play                play: each paste gets the next entry\n"
           "  stop                stop recording and playing\n"
           "  first               select the first entry\n"
           "  last                select the last entry\n"
           "  show                show and raise the window\n"
           "  quit                end the program as its EXIT does, saving the list\n"
           "                      (does nothing when none runs)\n"
           "  reverse [on|off]    play from the newest entry back to the oldest\n"
           "  take [on|off]       each paste removes the entry it got from the list\n"
           "  once [on|off]       play ends after the last entry instead of wrapping\n"
           "                      (alone, each of these three turns its option over)\n"
           "  split               cut the selected entry into one entry per line,\n"
           "                      and a line with tabs into one entry per cell\n"
           "\n"
           "Other commands:\n"
           "  autostart [on|off]  start the program at login, or not; alone, tell which is set\n"
           "  -h, --help          show this help\n"
           "  --version           show the version\n"
           "\n"
           "Exit status: 0 done, 1 failed, 2 command not understood.\n";
}

const char* ProgramVersion()
{
    return MORUNATA_VERSION;
}

std::string VersionText()
{
    return std::string("morunata ") + ProgramVersion();
}

} // namespace morunata
