/*
 * Carries a command word from a later start to the running program. ProgramCommandOf reads it from
 * the command line, SendProgramCommand sends it as UTF-8 bytes in WM_COPYDATA and waits for the
 * answer, and ReceiveProgramCommand checks it on the other side and applies it to the form.
 */
#include "program_command.h"

#include "app/form_command.h"
#include "win_text.h"

#include <shellapi.h>
#include <string>
#include <vector>

namespace morunata::win {

namespace {

// Marks our messages among the WM_COPYDATA a window may get.
const ULONG_PTR kCommandData = 0x6D6F7275; // "moru"
// No command word is longer; a longer message is no command of ours.
const DWORD kWordLimit = 64;
const DWORD kAnswerMs = 5000;

} // namespace

std::optional<Command> ProgramCommandOf(const wchar_t* commandLine)
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(commandLine, &count);
    if (words == nullptr)
        return std::nullopt;
    std::vector<std::string> args;
    // Word 0 is the program's own name.
    for (int i = 1; i < count; ++i)
        args.push_back(WideToUtf8(words[i]));
    LocalFree(words);
    const CommandLine line = ParseCommandLine(args);
    if (!line.error.empty() || !IsProgramCommand(line.command) || line.command == Command::Show
        || line.command == Command::Quit)
        return std::nullopt;
    return line.command;
}

// False also covers a window that hangs or does not answer in time, so it does not prove that the
// command was not run. The word goes without a terminator; its length is in cbData.
bool SendProgramCommand(HWND window, Command command)
{
    const std::string word = CommandWord(command);
    COPYDATASTRUCT data { kCommandData, static_cast<DWORD>(word.size()), const_cast<char*>(word.data()) };
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(
               window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, kAnswerMs, &answer)
        && answer == TRUE;
}

bool ReceiveProgramCommand(const COPYDATASTRUCT& data, TMainForm& form)
{
    if (data.dwData != kCommandData || data.cbData > kWordLimit || (data.cbData > 0 && !data.lpData))
        return false;
    // Built from the length, since the bytes need not end in a zero. 64 bytes still pass, 65 do
    // not.
    const std::string word(static_cast<const char*>(data.lpData), data.cbData);
    const std::optional<Command> command = ProgramCommandFromWord(word);
    return command && ApplyFormCommand(*command, form);
}

} // namespace morunata::win
