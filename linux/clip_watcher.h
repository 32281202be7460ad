// The recorder's side of the clipboard: one change notice for every new
// owner of the CLIPBOARD selection.
#pragma once

#include <QObject>

#include "clip/clipboard.h"

namespace morunata {

class QtClipWatcher : public QObject, public TClipWatcher {
    Q_OBJECT
public:
    explicit QtClipWatcher(TNotifyProc onChange);
    ~QtClipWatcher() override;

private:
    void Changed();

    TNotifyProc FOnChange;
    // A notice that arrives while the callback runs (its clipboard read may
    // take events) waits until the callback is done, so reads never nest.
    bool FBusy = false;
    bool FPending = false;
};

} // namespace morunata
