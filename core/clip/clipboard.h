// The ports through which the transport meets a clipboard. Each platform
// implements them over its own clipboard service.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morunata {

// A parameterless callback bound to an object; the holder does not own it.
using TNotifyProc = std::function<void()>;

// Answers one render request: the text to place, or nothing to place.
using TRenderProc = std::function<std::optional<std::string>()>;

// The two answers a paste server can give: onRender serves a paste and moves
// the play position on; onPeek gives the same text without moving it, for a
// read that is not a paste (a clipboard manager copying every new owner).
struct PasteCallbacks {
    TRenderProc onRender;
    TRenderProc onPeek;
};

// The clipboard viewer: calls its change callback once for every clipboard
// change after construction, never during it (a platform that reads each
// change before its notice may tell the user of one it could not read
// instead). Destroying it stops the notices; the transport keeps one only
// while recording.
class TClipWatcher {
public:
    virtual ~TClipWatcher() = default;
};

// The paste server. OfferText makes it the clipboard owner with text offered
// lazily: the next paste in any program triggers exactly one render callback
// and receives what it placed; 100 ms after each such paste it offers again.
// Destroying it gives up the offer.
class TPasteWatcher {
public:
    virtual ~TPasteWatcher() = default;
    virtual void OfferText() = 0;
};

class ClipboardSystem {
public:
    virtual ~ClipboardSystem() = default;

    virtual std::unique_ptr<TClipWatcher> CreateClipWatcher(TNotifyProc onChange) = 0;
    virtual std::unique_ptr<TPasteWatcher> CreatePasteWatcher(PasteCallbacks callbacks) = 0;

    // Whether the clipboard can deliver text now.
    virtual bool HasText() = 0;
    // The clipboard's text (empty when it delivers none). Throws Error when
    // the clipboard cannot be read.
    virtual std::string AsText() = 0;
    // True while the clipboard holds an offer of this program's own paste
    // server; such contents are never recorded.
    virtual bool HoldsOwnOffer() = 0;
    // True when the program that copied marked the data as not to be kept by
    // clipboard history tools (passwords and the like).
    virtual bool MarkedExcluded() = 0;
};

} // namespace morunata
