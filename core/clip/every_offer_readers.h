// Learns, from the reads of our offers, how many reads an offer gets when
// nobody pastes: the programs that read every new selection, once, at once.
// Used where a read names no reader (Wayland); a read beyond that many is a
// paste.
#pragma once

#include "clip/paste_rule.h"

#include <cstdint>

namespace morunata {

class EveryOfferReaders {
public:
    // Such programs read an offer within this long, even on a busy machine;
    // an offer that stood this long without a paste has had all their reads.
    static constexpr std::int64_t kSettleMs = 1000;
    // Offers rendered this many times in a row, each by a read that came
    // within kLoopReadMs of its re-offer: the next such read is one of
    // another program that reads every offer. A program that started
    // reading every offer reads each re-offer at once, for ever, and would
    // move the list at every one; no user keeps pasting in step with our
    // re-offers for so long.
    static constexpr int kQuickRendersToLearn = 3;
    static constexpr std::int64_t kLoopReadMs = 50;

    // A new offer stands from now; reoffer: it follows a paste, not PLAY.
    // again: it is PLAY's offer made once more, to count its reads afresh.
    void Offered(std::int64_t now, bool reoffer, bool again = false);
    // The facts of one more read of the standing offer, which has not been
    // rendered yet.
    ReadFacts Read(std::int64_t now);
    // The read last counted was a paste.
    void Rendered(std::int64_t now);
    // -1 while not known.
    int IdleReads() const { return FIdle; }
    // The standing offer has had reads taken for those every offer gets
    // while their number was not known yet, and no paste.
    bool ReadByTheUnknown() const { return FIdleWhenOffered < 0 && !FRendered && FEagerReads > 0; }
    int ReadsOfOffer() const { return FReads; }
    std::int64_t MsSinceOffer() const { return FLastReadAt - FOfferedAt; }

private:
    // Learns from the standing offer, which has stood until now unrendered.
    void LearnFromIdle(std::int64_t now);

    int FIdle = -1;
    int FIdleWhenOffered = -1;
    bool FOffered = false;
    std::int64_t FOfferedAt = 0;
    std::int64_t FLastReadAt = 0;
    bool FReoffer = false;
    bool FRendered = false;
    int FReads = 0;
    int FReadsBeforeSettle = 0; // within kSettleMs
    int FEagerReads = 0; // within kEveryOfferReadMs
    int FQuickRenders = 0;
};

} // namespace morunata
