// The core's one-shot timer on Qt's event loop, with a monotonic clock.
#pragma once

#include "clip/clipboard.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace morunata {

class QtTimer : public QObject, public TTimer {
    Q_OBJECT
public:
    // An error the callback raises is shown once the event is done: Qt lets
    // no exception cross its event loop.
    explicit QtTimer(TNotifyProc onTimeout);

    void Start(int delayMs) override { FTimer.start(delayMs); }
    void Stop() override { FTimer.stop(); }
    std::int64_t NowMs() const override { return FClock.elapsed(); }

private:
    TNotifyProc FOnTimeout;
    QTimer FTimer;
    QElapsedTimer FClock;
};

} // namespace morunata
