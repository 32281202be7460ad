#include "app/failover_clipboard.h"

#include "common/report_later.h"

#include <cstdint>
#include <optional>

using namespace morunata;

namespace {

class MovingWatcher : public TClipWatcher, public FailoverClipboard::Mover {
public:
    MovingWatcher(FailoverClipboard& owner, ClipboardSystem& system, TChangeProc onChange)
        : FOwner(owner)
        , FOnChange(std::move(onChange))
    {
        FInner = system.CreateClipWatcher([this](const ClipChange& change) { Changed(change); });
        FOwner.Track(this);
    }
    ~MovingWatcher() override { FOwner.Untrack(this); }

    // The copy that the other clipboard holds at the move (XWayland relays
    // it) is announced there once more: it is the copy last seen, not a new
    // one. A copy of the same text made just then is missed with it.
    void MoveTo(ClipboardSystem& system) override
    {
        FInner.reset();
        FAfterMove = true;
        FInner = system.CreateClipWatcher([this](const ClipChange& change) { Changed(change); });
    }

private:
    void Changed(const ClipChange& change)
    {
        const bool repeat = FAfterMove && change.text && change.text == FLastText;
        FAfterMove = false;
        if (change.text)
            FLastText = change.text;
        if (!repeat)
            FOnChange(change);
    }

    FailoverClipboard& FOwner;
    TChangeProc FOnChange;
    std::unique_ptr<TClipWatcher> FInner;
    std::optional<std::string> FLastText;
    bool FAfterMove = false;
};

class MovingPasteServer : public TPasteServer, public FailoverClipboard::Mover {
public:
    MovingPasteServer(FailoverClipboard& owner, ClipboardSystem& system, TPasteSession& session)
        : FOwner(owner)
        , FSession(session)
        , FInner(system.CreatePasteServer(session))
    {
        FOwner.Track(this);
    }
    ~MovingPasteServer() override { FOwner.Untrack(this); }

    bool Offer(std::uint64_t offer) override
    {
        FStanding = offer;
        return FInner->Offer(offer);
    }

    void Withdraw() override
    {
        FStanding.reset();
        FInner->Withdraw();
    }

    bool Holds() const override { return FInner->Holds(); }

    // The standing offer went with the lost clipboard: it is made again on
    // the new one, under its number, so the session serves its reads.
    void MoveTo(ClipboardSystem& system) override
    {
        FInner.reset();
        FInner = system.CreatePasteServer(FSession);
        if (FStanding && !FInner->Offer(*FStanding))
            FStanding.reset();
    }

private:
    FailoverClipboard& FOwner;
    TPasteSession& FSession;
    std::unique_ptr<TPasteServer> FInner;
    std::optional<std::uint64_t> FStanding;
};

} // namespace

FailoverClipboard::FailoverClipboard(Factory fallback)
    : FMakeFallback(std::move(fallback))
{
}

// The watchers and servers of the first clipboard go before it does.
FailoverClipboard::~FailoverClipboard() = default;

void FailoverClipboard::Use(std::unique_ptr<ClipboardSystem> first)
{
    FFirst = std::move(first);
}

void FailoverClipboard::Lost(const std::string& why)
{
    if (FFallback)
        return;
    FFallback = FMakeFallback();
    for (Mover* mover : std::set<Mover*>(FMovers))
        mover->MoveTo(*FFallback);
    ReportLater(
        "The connection to the Wayland compositor broke (" + why + "); the clipboard now goes through XWayland");
}

std::unique_ptr<TClipWatcher> FailoverClipboard::CreateClipWatcher(TChangeProc onChange)
{
    return std::make_unique<MovingWatcher>(*this, Current(), std::move(onChange));
}

std::unique_ptr<TPasteServer> FailoverClipboard::CreatePasteServer(TPasteSession& session)
{
    return std::make_unique<MovingPasteServer>(*this, Current(), session);
}

// Timers run on the event loop, whatever clipboard they serve.
std::unique_ptr<TTimer> FailoverClipboard::CreateTimer(TNotifyProc onTimeout)
{
    return Current().CreateTimer(std::move(onTimeout));
}
