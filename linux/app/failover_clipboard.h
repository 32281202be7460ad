// A clipboard that goes on through a second one when the first is lost (the
// compositor connection of the native Wayland clipboard breaks, while the
// program's X11 window, and the XWayland clipboard, carry on). The watchers
// and paste servers it hands out move over with it: a recording goes on
// recording, and a standing offer is made again on the second clipboard.
#pragma once

#include "clip/clipboard.h"

#include <QObject>
#include <functional>
#include <memory>
#include <set>
#include <string>

class FailoverClipboard : public QObject, public morunata::ClipboardSystem {
public:
    using Factory = std::function<std::unique_ptr<morunata::ClipboardSystem>()>;

    explicit FailoverClipboard(Factory fallback);
    ~FailoverClipboard() override;

    // The clipboard used until it is lost; set once, before any use.
    void Use(std::unique_ptr<morunata::ClipboardSystem> first);
    // The first clipboard is lost: the user is told why, once, and every
    // watcher and paste server moves to the fallback.
    void Lost(const std::string& why);

    std::unique_ptr<morunata::TClipWatcher> CreateClipWatcher(morunata::TChangeProc onChange) override;
    std::unique_ptr<morunata::TPasteServer> CreatePasteServer(morunata::TPasteSession& session) override;
    std::unique_ptr<morunata::TTimer> CreateTimer(morunata::TNotifyProc onTimeout) override;

    // What moves when the clipboard does.
    class Mover {
    public:
        virtual ~Mover() = default;
        virtual void MoveTo(morunata::ClipboardSystem& system) = 0;
    };
    void Track(Mover* mover) { FMovers.insert(mover); }
    void Untrack(Mover* mover) { FMovers.erase(mover); }

private:
    morunata::ClipboardSystem& Current() const { return FFallback ? *FFallback : *FFirst; }

    Factory FMakeFallback;
    std::unique_ptr<morunata::ClipboardSystem> FFirst;
    std::unique_ptr<morunata::ClipboardSystem> FFallback;
    std::set<Mover*> FMovers;
};
