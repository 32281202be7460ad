#include "clip_watcher.h"

#include "report_later.h"

#include <QClipboard>
#include <QGuiApplication>

namespace morunata {

QtClipWatcher::QtClipWatcher(TNotifyProc onChange, GenerationProc generation)
    : FOnChange(std::move(onChange))
    , FGeneration(std::move(generation))
{
    if (FGeneration)
        FSeen = FGeneration();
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
        // WORKAROUND: Qt's notices trail the X server: by the time one is
        // handled, the clipboard may have changed again, and the read sees
        // the newer owner, whose own notice follows. A notice that finds no
        // change since the last callback is such a trailing one.
        if (FGeneration) {
            std::uint64_t now = FGeneration();
            if (now == FSeen)
                continue;
            FSeen = now;
        }
        try {
            if (FOnChange)
                FOnChange();
        } catch (const ClipboardMovedOn&) {
            FPending = true; // its own notice may be the one we skipped
        } catch (...) {
            ReportLater(std::current_exception());
        }
    } while (FPending);
    FBusy = false;
}

} // namespace morunata
