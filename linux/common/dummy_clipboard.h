// A clipboard with no display server behind it: nothing copied elsewhere is
// ever seen, and each offer is counted and taken. The window runs on it
// where there is no X11 or Wayland clipboard to use, as in its tests.
#pragma once

#include "clip/clipboard.h"

#include <memory>

class DummyClipboard : public morunata::ClipboardSystem {
public:
    std::unique_ptr<morunata::TClipWatcher> CreateClipWatcher(morunata::TChangeProc onChange) override;
    std::unique_ptr<morunata::TPasteServer> CreatePasteServer(morunata::TPasteSession& session) override;
    // A Qt timer, as on every Linux clipboard.
    std::unique_ptr<morunata::TTimer> CreateTimer(morunata::TNotifyProc onTimeout) override;

    // The offers made so far, by every paste server of this clipboard.
    int Offers() const { return FOffers; }

private:
    int FOffers = 0;
};
