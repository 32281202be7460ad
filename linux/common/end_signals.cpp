#include "common/end_signals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kEndSignals = { SIGTERM, SIGINT, SIGHUP };

// Written by the handler, read by the loop; -1 while nothing is caught.
int gSignalFds[2] = { -1, -1 };
std::array<struct sigaction, kEndSignals.size()> gEarlier;

void OnSignal(int)
{
    // The code the signal interrupted may be about to read errno.
    const int saved = errno;
    const char byte = 1;
    // A full pair means the loop has bytes to read already: one more would
    // tell it nothing new.
    const ssize_t written = ::write(gSignalFds[0], &byte, 1);
    (void)written;
    errno = saved;
}

std::string Reason(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

void ClosePair()
{
    for (int& fd : gSignalFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// The earlier handlers of the first count signals back.
void RestoreEarlier(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        ::sigaction(kEndSignals[i], &gEarlier[i], nullptr);
}

} // namespace

EndSignals::EndSignals(std::function<void()> onSignal)
    : FOnSignal(std::move(onSignal))
{
    if (gSignalFds[0] >= 0) {
        FError = "the end signals are caught elsewhere";
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, gSignalFds) != 0) {
        FError = Reason("socketpair");
        gSignalFds[0] = gSignalFds[1] = -1;
        return;
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        if (::sigaction(kEndSignals[i], &action, &gEarlier[i]) != 0) {
            FError = Reason("sigaction");
            RestoreEarlier(i);
            ClosePair();
            return;
        }
    }
    FCaught = true;
    FNotifier = std::make_unique<QSocketNotifier>(gSignalFds[1], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
        // Signals that came together end the program once.
        char bytes[64];
        while (::read(gSignalFds[1], bytes, sizeof bytes) > 0) { }
        if (FOnSignal)
            FOnSignal();
    });
}

EndSignals::~EndSignals()
{
    if (!FCaught)
        return;
    FNotifier.reset();
    // Before the pair closes, so that no handler writes to a number the
    // process may give to another file.
    RestoreEarlier(kEndSignals.size());
    ClosePair();
}
