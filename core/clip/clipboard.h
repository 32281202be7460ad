// The ports through which the transport meets a clipboard. Each platform
// implements them over its own clipboard service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morunata {

// A parameterless callback bound to an object; the holder does not own it.
using TNotifyProc = std::function<void()>;

// Answers one render request: the text to place, or nothing to place.
using TRenderProc = std::function<std::optional<std::string>()>;

// The transport's two answers to a paste session: onRender serves a paste
// and moves the play position on; onPeek gives the same text without moving
// it, for a read that is not a paste (a clipboard manager copying every new
// owner). onWaiting, when set, hears true once the system has refused the
// clipboard long enough for the user to notice, and false when an offer is
// taken again or STOP ends the wait.
struct PasteCallbacks {
    TRenderProc onRender;
    TRenderProc onPeek;
    std::function<void(bool)> onWaiting = nullptr;
};

// One change of the clipboard, as far as recording cares, handed to the
// transport whole: it asks the clipboard nothing back.
struct ClipChange {
    // The text copied (UTF-8), or none: an image, or nothing.
    std::optional<std::string> text;
    // An offer of this program's own paste session.
    bool ownOffer = false;
    // Marked by the program that copied as not to be kept by clipboard
    // history tools (passwords and the like).
    bool excluded = false;
    // The copy could not be read: what to tell the user.
    std::optional<std::string> failure;
    // The clipboard became empty: its owner gave it up or went away.
    bool emptied = false;
    // Who owns the clipboard now, where the platform can tell one program
    // from another (an X client); 0 when it cannot.
    std::uint64_t owner = 0;
    // When the change came, in milliseconds of a steady clock; 0 unknown.
    std::int64_t atMs = 0;
};

using TChangeProc = std::function<void(const ClipChange&)>;

// The clipboard viewer: calls its change callback once for every clipboard
// change after construction, never during it (a platform that reads each
// change before its notice may tell the user of one it could not read
// instead). Destroying it stops the notices; the transport keeps one only
// while recording, and nothing that others copy is read without one.
class TClipWatcher {
public:
    virtual ~TClipWatcher() = default;
};

class TPasteSession;

// A one-shot timer on the program's event loop, with the clock it runs on.
class TTimer {
public:
    virtual ~TTimer() = default;
    // Calls the timer's callback once, delayMs from now; a start before
    // that is replaced.
    virtual void Start(int delayMs) = 0;
    virtual void Stop() = 0;
    // Milliseconds of a steady clock.
    virtual std::int64_t NowMs() const = 0;
};

// The platform's paste server: moves the bytes of a paste session's offers
// and reports what it sees of each read; the session decides.
class TPasteServer {
public:
    virtual ~TPasteServer() = default;
    // Takes the clipboard with a new offer, numbered offer, of a text that
    // each read asks the session for. False when the system refuses the
    // clipboard for now (another program holds it open).
    virtual bool Offer(std::uint64_t offer) = 0;
    // The standing offer has nothing more to give: let it go, where the
    // platform can do that without disturbing anyone.
    virtual void Withdraw() = 0;
    // Whether the standing offer still owns the clipboard, as far as the
    // platform can tell; false when it cannot (nothing is then offered over
    // what another program may have copied since).
    virtual bool Holds() const { return false; }
};

class ClipboardSystem {
public:
    virtual ~ClipboardSystem() = default;

    virtual std::unique_ptr<TClipWatcher> CreateClipWatcher(TChangeProc onChange) = 0;
    // The paste server and the timer of a paste session.
    virtual std::unique_ptr<TPasteServer> CreatePasteServer(TPasteSession& session) = 0;
    virtual std::unique_ptr<TTimer> CreateTimer(TNotifyProc onTimeout) = 0;
    // A paste session over this clipboard (defined with TPasteSession).
    std::unique_ptr<TPasteSession> CreatePasteSession(PasteCallbacks callbacks);
};

} // namespace morunata
