/*
 * Runs tables of argument words through ParseCommandLine, once for words it must accept and once
 * for lists it must reject. A round trip then takes each program command to its text with
 * CommandWord and back through both readers, ProgramCommandFromWord for the channel and
 * ParseCommandLine for the arguments, so the two cannot drift apart. The usage text is searched
 * for the same words. The tests share no state and can run in any order.
 */
#include "app/command_line.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace morunata;

namespace {

// One accepted input with both results expected from it. The autostart field is compared for every
// row, so a command such as "reverse on" must leave it at Query and carry its "on" in the command
// itself.
struct Understood {
    std::vector<std::string> words;
    Command command;
    AutostartChange autostart;
};

TEST(CommandLine, KnownWordsAreUnderstood)
{
    const Understood cases[] = {
        { {}, Command::None, AutostartChange::Query },
        { { "record" }, Command::Record, AutostartChange::Query },
        { { "play" }, Command::Play, AutostartChange::Query },
        { { "stop" }, Command::Stop, AutostartChange::Query },
        { { "first" }, Command::First, AutostartChange::Query },
        { { "last" }, Command::Last, AutostartChange::Query },
        { { "show" }, Command::Show, AutostartChange::Query },
        { { "quit" }, Command::Quit, AutostartChange::Query },
        { { "autostart" }, Command::Autostart, AutostartChange::Query },
        { { "autostart", "on" }, Command::Autostart, AutostartChange::On },
        { { "autostart", "off" }, Command::Autostart, AutostartChange::Off },
        { { "-h" }, Command::Help, AutostartChange::Query },
        { { "--help" }, Command::Help, AutostartChange::Query },
        { { "--version" }, Command::Version, AutostartChange::Query },
        { { "reverse" }, Command::Reverse, AutostartChange::Query },
        { { "reverse", "on" }, Command::ReverseOn, AutostartChange::Query },
        { { "reverse", "off" }, Command::ReverseOff, AutostartChange::Query },
        { { "take" }, Command::Take, AutostartChange::Query },
        { { "take", "on" }, Command::TakeOn, AutostartChange::Query },
        { { "take", "off" }, Command::TakeOff, AutostartChange::Query },
        { { "once" }, Command::Once, AutostartChange::Query },
        { { "once", "on" }, Command::OnceOn, AutostartChange::Query },
        { { "once", "off" }, Command::OnceOff, AutostartChange::Query },
        { { "split" }, Command::Split, AutostartChange::Query },
    };
    for (const Understood& c : cases) {
        // The empty list is a valid case with no first word, so reading words[0] without this
        // check would go out of bounds.
        const std::string shown = c.words.empty() ? "(none)" : c.words[0];
        const CommandLine line = ParseCommandLine(c.words);
        EXPECT_EQ(line.error, "") << shown;
        EXPECT_EQ(line.command, c.command) << shown;
        EXPECT_EQ(line.autostart, c.autostart) << shown;
    }
}

TEST(CommandLine, AnythingElseIsAnErrorThatNamesTheWord)
{
    // Each list needs at least one word, because the failure messages read words[0]. A list
    // holding one empty string is an error, while the empty list in the test above is accepted as
    // None.
    const std::vector<std::vector<std::string>> cases = {
        { "recrod" },
        { "RECORD" }, // words are exact
        { "" },
        { "-version" },
        { "--play" },
        { "play", "stop" }, // one command at a time
        { "--help", "play" },
        { "autostart", "yes" },
        { "autostart", "on", "off" },
        { "autostart", "" },
        { "reverse", "yes" },
        { "take", "on", "off" },
        { "once", "" },
        { "reverse on" }, // on the channel, not on the command line
        { "split", "on" },
        { "play", "on" },
    };
    for (const auto& words : cases) {
        const CommandLine line = ParseCommandLine(words);
        EXPECT_NE(line.error, "") << words[0];
        // An error must not leave a half-read command behind: "play stop" gives None, not Play.
        EXPECT_EQ(line.command, Command::None) << words[0];
    }
    EXPECT_NE(ParseCommandLine({ "recrod" }).error.find("'recrod'"), std::string::npos);
}

TEST(CommandLine, OnlyProgramCommandsTravelAndTheirWordsComeBack)
{
    for (Command command : { Command::Record, Command::Play, Command::Stop, Command::First, Command::Last,
             Command::Show, Command::Quit, Command::Reverse, Command::ReverseOn, Command::ReverseOff, Command::Take,
             Command::TakeOn, Command::TakeOff, Command::Once, Command::OnceOn, Command::OnceOff, Command::Split }) {
        EXPECT_TRUE(IsProgramCommand(command));
        EXPECT_EQ(ProgramCommandFromWord(CommandWord(command)), command);
        const std::string word = CommandWord(command);
        // "reverse on" is two words on the command line.
        std::vector<std::string> words;
        // Splits at single blanks. For "reverse on" (size 10) the blank is at 7, giving "reverse";
        // from 8 find returns npos, which min cuts to 10, giving "on"; then at is 11 and the loop
        // ends.
        for (std::size_t at = 0; at <= word.size();) {
            const std::size_t space = std::min(word.find(' ', at), word.size());
            words.push_back(word.substr(at, space - at));
            at = space + 1;
        }
        EXPECT_EQ(ParseCommandLine(words).command, command) << word;
    }
    // These commands have no form on the channel, which is why "autostart" and "--help" are
    // refused as channel words below.
    for (Command command : { Command::None, Command::Autostart, Command::Help, Command::Version })
        EXPECT_FALSE(IsProgramCommand(command));
    // What arrives on the channel is checked as strictly as the command line.
    for (const char* word : { "", "autostart", "--help", "play\n", "Play", "reverse  on", "take on off", "split on" })
        EXPECT_FALSE(ProgramCommandFromWord(word).has_value()) << word;
}

TEST(CommandLine, UsageNamesEveryWord)
{
    const std::string usage = UsageText();
    // The match is exact, so an optional argument has to be printed as [on|off], one blank after
    // its word.
    for (const char* word : { "record", "play", "stop", "first", "last", "show", "quit", "reverse [on|off]",
             "take [on|off]", "once [on|off]", "split", "autostart [on|off]", "--help", "--version" })
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

} // namespace
