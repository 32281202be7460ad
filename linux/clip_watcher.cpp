#include "clip_watcher.h"

#include <QClipboard>
#include <QGuiApplication>

#include "report_later.h"

namespace morunata {

QtClipWatcher::QtClipWatcher(TNotifyProc onChange) : FOnChange(std::move(onChange))
{
    // Connected last: nothing reaches the callback while we are being built.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &QtClipWatcher::Changed);
}

QtClipWatcher::~QtClipWatcher() = default;

void QtClipWatcher::Changed()
{
    if (FBusy) {
        FPending = true;
        return;
    }
    FBusy = true;
    do {
        FPending = false;
        try {
            if (FOnChange)
                FOnChange();
        } catch (...) {
            ReportLater(std::current_exception());
        }
    } while (FPending);
    FBusy = false;
}

} // namespace morunata
