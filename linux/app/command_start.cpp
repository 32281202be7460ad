#include "app/command_start.h"

#include "app/autostart.h"
#include "common/program_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using morunata::Command;

namespace {

// A program that holds the folder but does not listen yet is starting, one
// that no longer listens is ending; either is over within this time.
constexpr qint64 kWaitForProgramMs = 10000;
// How often a start that waits asks again.
constexpr unsigned long kAskAgainMs = 50;

StartDecision Ending(int exitCode)
{
    StartDecision decision;
    decision.exitCode = exitCode;
    return decision;
}

StartDecision AsProgram(Command command, std::unique_ptr<FolderLock> lock)
{
    StartDecision decision;
    decision.runProgram = true;
    decision.command = command;
    decision.lock = std::move(lock);
    return decision;
}

// The folder was held when this start began and has just been let go: the
// program ended meanwhile. Start afresh, as if the first attempt had taken
// it, without the client's Qt objects. The lock is not passed on.
[[noreturn]] void StartAfresh(char* argv[])
{
    ::execv("/proc/self/exe", argv);
    std::perror("morunata: cannot start again");
    std::_Exit(morunata::kExitFailed);
}

// Hands the command to the program that holds the folder, waiting while it
// starts or ends. started: the program this start has just started, which
// must not be started again when it ends before it listens.
StartDecision SendToRunning(int argc, char* argv[], const std::string& folder, Command command, pid_t started = -1)
{
    QCoreApplication client(argc, argv);
    const Command sent = command == Command::None ? Command::Show : command;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kWaitForProgramMs) {
        std::string error;
        switch (SendCommand(folder, sent, &error)) {
        case Delivery::Delivered:
            return Ending(morunata::kExitDone);
        case Delivery::Failed:
            std::fprintf(stderr, "morunata: the program running for %s refused '%s': %s\n", folder.c_str(),
                morunata::CommandWord(sent).c_str(), error.c_str());
            return Ending(morunata::kExitFailed);
        case Delivery::NoProgram:
            break;
        }
        if (FolderLock(folder).state() == FolderLock::State::Taken) {
            if (command == Command::Quit)
                return Ending(morunata::kExitDone); // it has ended already
            if (started > 0) {
                int status = 0;
                ::waitpid(started, &status, 0);
                std::fprintf(stderr, "morunata: the program for %s ended as it started (%s %d)\n", folder.c_str(),
                    WIFSIGNALED(status) ? "signal" : "exit status",
                    WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
                return Ending(morunata::kExitFailed);
            }
            StartAfresh(argv);
        }
        QThread::msleep(kAskAgainMs);
    }
    std::fprintf(stderr, "morunata: the program running for %s does not answer\n", folder.c_str());
    return Ending(morunata::kExitFailed);
}

void ToNull(std::initializer_list<int> fds)
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    for (int fd : fds)
        ::dup2(null, fd);
    ::close(null);
}

// A command with no program running: the program starts apart from this
// one, in a session of its own with no terminal, and this start hands it
// the command as any later start would, so that it returns once the command
// is done and says whether it was. The returned decision is the program's
// in the new process and the sender's in this one.
StartDecision StartDetached(
    int argc, char* argv[], const std::string& folder, Command command, std::unique_ptr<FolderLock> lock)
{
    // Nothing else runs yet: no thread, no Qt.
    const pid_t program = ::fork();
    if (program < 0) {
        std::perror("morunata: cannot start the program");
        return Ending(morunata::kExitFailed);
    }
    if (program == 0) {
        ::setsid();
        ToNull({ STDIN_FILENO, STDOUT_FILENO });
        // The lock came through the fork: the program holds the folder.
        StartDecision decision = AsProgram(Command::None, std::move(lock));
        decision.apart = true;
        return decision;
    }
    // The program's copy of the lock keeps the folder held.
    lock.reset();
    return SendToRunning(argc, argv, folder, command, program);
}

} // namespace

StartDecision DecideStart(int argc, char* argv[])
{
    const std::vector<std::string> words(argv + 1, argv + argc);
    const morunata::CommandLine line = morunata::ParseCommandLine(words);
    if (!line.error.empty()) {
        std::fprintf(stderr, "morunata: %s\n\n%s", line.error.c_str(), morunata::UsageText().c_str());
        return Ending(morunata::kExitUsage);
    }
    switch (line.command) {
    case Command::Help:
        std::fputs(morunata::UsageText().c_str(), stdout);
        return Ending(morunata::kExitDone);
    case Command::Version:
        std::printf("%s\n", morunata::VersionText().c_str());
        return Ending(morunata::kExitDone);
    case Command::Autostart:
        return Ending(RunAutostart(line.autostart));
    default:
        break;
    }

    // The folder itself is made only when something is first saved there.
    const std::string folder = LinuxProgramFolder();
    if (::access(folder.c_str(), F_OK) == 0 && ::access(folder.c_str(), R_OK | X_OK) != 0) {
        std::perror(("morunata: cannot use the program folder " + folder).c_str());
        return Ending(morunata::kExitFailed);
    }
    auto lock = std::make_unique<FolderLock>(folder);
    switch (lock->state()) {
    case FolderLock::State::Taken:
        if (line.command == Command::Quit)
            return Ending(morunata::kExitDone); // nothing runs: nothing to end
        if (morunata::IsProgramCommand(line.command))
            return StartDetached(argc, argv, folder, line.command, std::move(lock));
        return AsProgram(line.command, std::move(lock));
    case FolderLock::State::HeldElsewhere:
        return SendToRunning(argc, argv, folder, line.command);
    case FolderLock::State::Failed:
        // Another program may hold the folder unseen: none starts beside it.
        std::fprintf(
            stderr, "morunata: cannot lock the program folder %s: %s\n", folder.c_str(), lock->error().c_str());
        return Ending(morunata::kExitFailed);
    case FolderLock::State::Unavailable:
        break;
    }
    // Nowhere private to keep the lock: the program runs, unguarded, and says so.
    std::fprintf(stderr, "morunata: cannot lock the program folder (%s); a second start on it is not kept off\n",
        lock->error().c_str());
    if (line.command == Command::Quit)
        return Ending(morunata::kExitDone);
    return AsProgram(line.command, nullptr);
}

void LetGoOfStarter(const StartDecision& start)
{
    if (start.apart)
        ToNull({ STDERR_FILENO });
}
