/*
 * Wires a single-shot QTimer to the callback, passing what it throws to ReportLater; NowMs counts
 * from construction, not from Start.
 */
#include "common/qt_timer.h"

#include "common/report_later.h"

namespace morunata {

QtTimer::QtTimer(TNotifyProc onTimeout)
    : FOnTimeout(std::move(onTimeout))
{
    FTimer.setSingleShot(true);
    FClock.start();
    connect(&FTimer, &QTimer::timeout, this, [this] {
        try {
            FOnTimeout();
        } catch (...) {
            ReportLater(std::current_exception());
        }
    });
}

} // namespace morunata
