// The recorder's side of the clipboard: one change notice for every new
// owner of the CLIPBOARD selection.
#pragma once

#include "clip/clipboard.h"

#include <QObject>
#include <cstdint>
#include <exception>
#include <functional>

namespace morunata {

// Thrown by a read that finds the clipboard changed again since the change
// at hand: the notice of that newer change reads the new contents, so the
// read at hand ends quietly.
class ClipboardMovedOn : public std::exception {
public:
    const char* what() const noexcept override { return "the clipboard changed during the read"; }
};

// Counts the clipboard's owner changes up to now; see SelectionReader.
using GenerationProc = std::function<std::uint64_t()>;

class QtClipWatcher : public QObject, public TClipWatcher {
    Q_OBJECT
public:
    QtClipWatcher(TNotifyProc onChange, GenerationProc generation);
    ~QtClipWatcher() override;

private:
    void Changed();

    TNotifyProc FOnChange;
    GenerationProc FGeneration;
    std::uint64_t FSeen = 0;
    // A notice that arrives while the callback runs (its clipboard read may
    // take events) waits until the callback is done, so reads never nest.
    bool FBusy = false;
    bool FPending = false;
};

} // namespace morunata
