// The play cycle, the same on every platform: PLAY takes the clipboard with
// an offer whose text is rendered only when a program pastes; the text of
// that paste is kept for the paste's other requests; 100 ms later the
// clipboard is offered again; STOP ends the cycle. The platform's paste
// server only moves bytes and reports what it knows of each read.
#pragma once

#include "clip/clipboard.h"
#include "clip/every_offer_readers.h"
#include "clip/paste_rule.h"
#include "clip/take_over_rule.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morunata {

class TPasteSession {
public:
    // The delay between a paste and the next offer.
    static constexpr int kReofferDelayMs = 100;
    // An offer the system refuses (another program holds the clipboard
    // open) is tried again this often, until it is taken or STOP.
    static constexpr int kBusyRetryMs = 25;
    // A wait for the clipboard this long is told (onWaiting); the short
    // refusals of a busy neighbour are not.
    static constexpr int kWaitShownMs = 250;

    TPasteSession(ClipboardSystem& system, PasteCallbacks callbacks);
    ~TPasteSession();
    TPasteSession(const TPasteSession&) = delete;
    TPasteSession& operator=(const TPasteSession&) = delete;

    // PLAY: takes the clipboard with a new offer. clipboardBefore: the text
    // the clipboard held, where the caller knows it (the user's last copy);
    // a PLAY that knows none keeps what an earlier one was told while the
    // clipboard has stayed ours.
    void OfferText(std::optional<std::string> clipboardBefore = std::nullopt);
    // STOP: no new offer follows; right after a paste, when the re-offer
    // would have come (see Stop). The clipboard gets back the text it held
    // before PLAY, if known and if it is still ours; else the standing offer
    // is withdrawn. Either way no entry we offered is left on it, nor as
    // the newest text of a clipboard manager's history, which such a tool
    // puts back when the clipboard empties. giveBack false: play ran out
    // (TAKE, ONCE), and nothing is pasted after its last entry.
    void Stop(bool giveBack = true);

    // What the paste server asks about one of its offers; an offer that is
    // no longer the standing one gets nothing. Exceptions of the callbacks
    // pass through, for the platform to report.
    //
    // The text the offer gives now without moving the play position: what
    // its paste got once it came, else what a paste would get.
    std::optional<std::string> Peek(std::uint64_t offer);
    // One read, judged by isPaste, which is asked only while the offer's
    // paste has not come yet. A paste renders the text; every later read of
    // the offer gets the same text.
    std::optional<std::string> Serve(std::uint64_t offer, const std::function<bool()>& isPaste);
    // One read by a reader nobody can name, judged by how many reads offers
    // get when nobody pastes.
    std::optional<std::string> ServeUnnamed(std::uint64_t offer);

    // Another program took the clipboard from the offer. Before its paste,
    // while playing, a clipboard manager taking what it read is answered by
    // making the offer again (see OfferTakeOvers).
    void TakenOver(std::uint64_t offer, std::optional<bool> ownerReadOffer);

    // Whether the offer's paste has come (or STOP ended it).
    bool Rendered(std::uint64_t offer) const { return offer == FOffer && FRendered; }
    std::uint64_t StandingOffer() const { return FOffer; }
    const EveryOfferReaders& Readers() const { return FReaders; }
    // How ServeUnnamed judged the read it served last; nothing when the
    // offer's paste had come already (or none stood).
    std::optional<Verdict> LastVerdict() const { return FLastVerdict; }

private:
    void NewOffer(bool reoffer, bool again = false);
    // The end of play: the text before PLAY back, or the offer withdrawn.
    void Finish();
    void Take();
    void Due();
    void Refused();
    void EndWait();
    std::optional<std::string> PeekText();
    std::optional<std::string> Render();

    PasteCallbacks FCallbacks;
    std::unique_ptr<TTimer> FTimer;
    std::unique_ptr<TPasteServer> FServer;
    std::uint64_t FOffer = 0;
    // The timer runs to take the clipboard the system refused, rather than
    // for the re-offer after a paste.
    bool FRetrying = false;
    // Since when offers have been refused, and whether that is told.
    std::optional<std::int64_t> FRefusedSince;
    bool FWaitShown = false;
    // The timer runs to make PLAY's offer once more (see Take).
    bool FAgain = false;
    // The timer runs for the re-offer after a paste; STOP came meanwhile,
    // so it withdraws the offer instead.
    bool FReofferDue = false;
    bool FStopped = false;
    // What the offer being taken is (see NewOffer).
    bool FNextReoffer = false;
    bool FNextAgain = false;
    // The standing offer's paste has come, and got FText.
    bool FRendered = false;
    std::optional<std::string> FText;
    EveryOfferReaders FReaders;
    std::optional<Verdict> FLastVerdict;
    OfferTakeOvers FTakeOvers;
    // When the standing offer was last read; none since it was made.
    std::optional<std::int64_t> FReadAt;
    // What the clipboard held before PLAY, to give back at STOP.
    std::optional<std::string> FBefore;
    // The standing offer gives FBefore back (made by Finish).
    bool FGivingBack = false;
};

} // namespace morunata
