// The ways the program ends without a close of its window: SIGTERM, SIGINT
// and SIGHUP, and the session manager ending the session. Each saves what a
// close saves, once, shows no box (what failed goes to stderr) and ends the
// program. A log-off request saves at once, since the session may end
// without another word; the program runs on when the log-off is cancelled.
#pragma once

#include "common/end_signals.h"

#include <QObject>

namespace morunata {
class TMainForm;
}
class QWidget;

class SessionEnd : public QObject {
public:
    SessionEnd(QWidget& window, morunata::TMainForm& form);
    // Writes the settings of every window once, after they have all been
    // destroyed, when the session ended.
    ~SessionEnd() override;

    // Whether the session or a signal ended the program, and its exit code.
    // An end that comes while no event loop runs yet (a box of the start is
    // up) leaves the main loop to the caller: it must not start.
    bool ended() const { return FEnded; }
    int exitCode() const { return FExitCode; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void End();

    QWidget& FWindow;
    morunata::TMainForm& FForm;
    bool FEnded = false;
    int FExitCode = 0;
    // Caught through the destructor's own write too.
    EndSignals FSignals;
};
