#include "clip/paste_session.h"

namespace morunata {

std::unique_ptr<TPasteSession> ClipboardSystem::CreatePasteSession(PasteCallbacks callbacks)
{
    return std::make_unique<TPasteSession>(*this, std::move(callbacks));
}

TPasteSession::TPasteSession(ClipboardSystem& system, PasteCallbacks callbacks)
    : FCallbacks(std::move(callbacks))
    , FTimer(system.CreateTimer([this] { Due(); }))
    , FServer(system.CreatePasteServer(*this))
{
}

// The server goes first: nothing asks a session that is gone for text.
TPasteSession::~TPasteSession()
{
    FTimer->Stop();
    FServer.reset();
}

void TPasteSession::OfferText(std::optional<std::string> clipboardBefore)
{
    if (clipboardBefore)
        FBefore = std::move(clipboardBefore);
    else if (!FServer->Holds())
        FBefore.reset();
    FTakeOvers.Reset();
    NewOffer(false);
}

void TPasteSession::Stop(bool giveBack)
{
    // Stopped already, the text before PLAY given back.
    if (FGivingBack)
        return;
    if (!giveBack)
        FBefore.reset();
    FRetrying = false;
    FAgain = false;
    // A paste that has just got its text may not have taken it all yet, and
    // a program that sees the clipboard emptied meanwhile may give its paste
    // up (TAKE's last paste ends play at once). Its offer serves that text
    // until the re-offer would have come, and goes then.
    if (FReofferDue) {
        FStopped = true;
        return;
    }
    FTimer->Stop();
    FRendered = true;
    FText.reset();
    if (FOffer != 0)
        Finish();
    EndWait();
}

void TPasteSession::Finish()
{
    // A user's copy made while playing owns the clipboard: it stays.
    if (!FBefore || !FServer->Holds()) {
        FBefore.reset();
        FText.reset();
        FServer->Withdraw();
        return;
    }
    // An offer whose paste has come, of that text: every read gets it, none
    // moves the list, no offer follows.
    ++FOffer;
    FRendered = true;
    FText = FBefore;
    FReadAt.reset();
    FGivingBack = FServer->Offer(FOffer);
    if (!FGivingBack) {
        --FOffer;
        FBefore.reset();
        FText.reset();
        FServer->Withdraw();
    }
}

void TPasteSession::NewOffer(bool reoffer, bool again)
{
    FTimer->Stop();
    FRetrying = false;
    FAgain = false;
    FReofferDue = false;
    FStopped = false;
    FGivingBack = false;
    FNextReoffer = reoffer;
    FNextAgain = again;
    Take();
}

void TPasteSession::Take()
{
    // The offer before stands until the system takes this one: refused, it
    // goes on serving what it served.
    const std::uint64_t before = FOffer;
    const bool beforeRendered = FRendered;
    std::optional<std::string> beforeText = std::move(FText);
    ++FOffer;
    FRendered = false;
    FText.reset();
    if (!FServer->Offer(FOffer)) {
        FOffer = before;
        FRendered = beforeRendered;
        FText = std::move(beforeText);
        Refused();
        return;
    }
    EndWait();
    FReadAt.reset();
    FReaders.Offered(FTimer->NowMs(), FNextReoffer, FNextAgain);
    // While it is not known how many reads an offer gets when nobody
    // pastes, the reads right after PLAY are taken for those; a paste among
    // them got the selected entry without moving the list. PLAY's offer is
    // then made once more, to count afresh, and a program that keeps an
    // offer's text asks again at its next paste.
    FAgain = !FNextReoffer && !FNextAgain && FReaders.IdleReads() < 0;
    if (FAgain)
        FTimer->Start(static_cast<int>(kEveryOfferReadMs));
}

void TPasteSession::Refused()
{
    FRetrying = true;
    FTimer->Start(kBusyRetryMs);
    const std::int64_t now = FTimer->NowMs();
    if (!FRefusedSince)
        FRefusedSince = now;
    if (!FWaitShown && now - *FRefusedSince >= kWaitShownMs) {
        FWaitShown = true;
        if (FCallbacks.onWaiting)
            FCallbacks.onWaiting(true);
    }
}

void TPasteSession::EndWait()
{
    FRefusedSince.reset();
    if (!FWaitShown)
        return;
    FWaitShown = false;
    if (FCallbacks.onWaiting)
        FCallbacks.onWaiting(false);
}

void TPasteSession::Due()
{
    if (FRetrying) {
        FRetrying = false;
        // Playing ended meanwhile without a STOP (RECORD): the clipboard is
        // not taken back once the other program lets it go.
        if (FCallbacks.onPeek && !FCallbacks.onPeek()) {
            EndWait();
            return;
        }
        Take();
        return;
    }
    if (FAgain) {
        FAgain = false;
        if (FReaders.ReadByTheUnknown())
            NewOffer(false, true);
        return;
    }
    // Playing ended since the paste, by STOP or without one (RECORD): no
    // new offer takes the clipboard back, and the spent one serves nothing
    // more.
    FReofferDue = false;
    if (!FStopped && (!FCallbacks.onPeek || FCallbacks.onPeek())) {
        NewOffer(true);
        return;
    }
    const bool stopped = FStopped;
    FStopped = false;
    if (stopped) {
        Finish();
        return;
    }
    FText.reset();
    FServer->Withdraw();
}

std::optional<std::string> TPasteSession::PeekText()
{
    return FCallbacks.onPeek ? FCallbacks.onPeek() : std::nullopt;
}

std::optional<std::string> TPasteSession::Render()
{
    // A callback that throws leaves the paste with nothing and ends the
    // cycle: no new offer follows until PLAY.
    FTimer->Stop();
    FAgain = false;
    FReofferDue = false;
    FRendered = true;
    FTakeOvers.Reset();
    FText.reset();
    FText = FCallbacks.onRender ? FCallbacks.onRender() : std::nullopt;
    FReofferDue = FText.has_value();
    if (FReofferDue)
        FTimer->Start(kReofferDelayMs);
    return FText;
}

std::optional<std::string> TPasteSession::Peek(std::uint64_t offer)
{
    if (offer != FOffer || offer == 0)
        return std::nullopt;
    if (FRendered)
        return FText;
    return PeekText();
}

std::optional<std::string> TPasteSession::Serve(std::uint64_t offer, const std::function<bool()>& isPaste)
{
    if (offer != FOffer || offer == 0)
        return std::nullopt;
    if (FRendered)
        return FText;
    FReadAt = FTimer->NowMs();
    if (!isPaste())
        return PeekText();
    return Render();
}

void TPasteSession::TakenOver(std::uint64_t offer, std::optional<bool> ownerReadOffer)
{
    // After its paste the re-offer follows anyway; after STOP nothing does.
    if (offer != FOffer || offer == 0 || FRendered || FRetrying)
        return;
    TakeOverFacts facts;
    facts.ownerReadOffer = ownerReadOffer;
    facts.msSinceRead = FReadAt ? FTimer->NowMs() - *FReadAt : -1;
    // Playing ended without a STOP (RECORD): the clipboard stays theirs.
    if (!PeekText() || !FTakeOvers.Answer(facts))
        return;
    // Taken back as a refused offer is, a moment later: the manager is done
    // with its own offer by then.
    FRetrying = true;
    FTimer->Start(kBusyRetryMs);
}

std::optional<std::string> TPasteSession::ServeUnnamed(std::uint64_t offer)
{
    FLastVerdict.reset();
    return Serve(offer, [this] {
        const std::int64_t now = FTimer->NowMs();
        FLastVerdict = JudgeRead(FReaders.Read(now));
        if (FLastVerdict != Verdict::Paste)
            return false;
        FReaders.Rendered(now);
        return true;
    });
}

} // namespace morunata
