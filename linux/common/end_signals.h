// SIGTERM, SIGINT and SIGHUP turned into a call on the event loop. The
// handler only writes a byte to a socket pair whose other end the loop
// watches, which is all a handler may safely do; it leaves errno as it found
// it and never blocks, however many signals come before the loop reads.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

class EndSignals : public QObject {
public:
    // One at a time in a process: a second one catches nothing.
    explicit EndSignals(std::function<void()> onSignal);
    // The handlers that were there before come back.
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    bool caught() const { return FCaught; }
    // Why the signals are not caught.
    const std::string& error() const { return FError; }

private:
    std::function<void()> FOnSignal;
    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FCaught = false;
    std::string FError;
};
