#include "clip_watcher.h"

#include <QClipboard>
#include <QGuiApplication>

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
    struct Done {
        bool& busy;
        ~Done() { busy = false; }
    } done{FBusy};
    do {
        FPending = false;
        if (FOnChange)
            FOnChange();
    } while (FPending);
}

} // namespace morunata
