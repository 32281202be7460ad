#include "clip/every_offer_readers.h"

namespace morunata {

void EveryOfferReaders::LearnFromIdle(std::int64_t now)
{
    const std::int64_t stood = now - FOfferedAt;
    // Nobody pasted in the first moments after PLAY: the reads then were
    // all of programs that read every offer.
    if (FIdle < 0 && stood >= kEveryOfferReadMs)
        FIdle = FEagerReads;
    // Fewer reads than before by the time every such program has read: one
    // of them has gone.
    if (FIdle >= 0 && stood >= kSettleMs && FReadsBeforeSettle < FIdle)
        FIdle = FReadsBeforeSettle;
}

void EveryOfferReaders::Offered(std::int64_t now, bool reoffer, bool again)
{
    if (again) {
        FIdle = -1; // what the offer before taught may have counted a paste
    } else if (FOffered && !FRendered) {
        LearnFromIdle(now);
        FQuickRenders = 0; // an offer nobody pasted breaks the pace
    }
    FIdleWhenOffered = FIdle;
    if (!reoffer)
        FQuickRenders = 0;
    FOffered = true;
    FOfferedAt = now;
    FLastReadAt = now;
    FReoffer = reoffer;
    FRendered = false;
    FReads = 0;
    FReadsBeforeSettle = 0;
    FEagerReads = 0;
}

ReadFacts EveryOfferReaders::Read(std::int64_t now)
{
    LearnFromIdle(now);
    FLastReadAt = now;
    const std::int64_t ms = now - FOfferedAt;
    ++FReads;
    if (ms < kSettleMs)
        ++FReadsBeforeSettle;
    if (ms < kEveryOfferReadMs)
        ++FEagerReads;
    if (FIdle >= 0 && FReads > FIdle && FReoffer && ms < kLoopReadMs && FQuickRenders >= kQuickRendersToLearn) {
        FIdle = FReads;
        FQuickRenders = 0;
    }
    ReadFacts facts;
    facts.kind = ReaderKind::Unnamed;
    facts.msSinceOffer = ms;
    facts.readOfOffer = FReads;
    facts.idleReads = FIdle;
    return facts;
}

void EveryOfferReaders::Rendered(std::int64_t now)
{
    FRendered = true;
    if (FReoffer && now - FOfferedAt < kLoopReadMs)
        ++FQuickRenders;
    else
        FQuickRenders = 0;
}

} // namespace morunata
