/*
 * Matches each clipboard change against the text, owner and time of the last copy, and bounds how
 * often a lost offer is made again.
 */
#include "clip/take_over_rule.h"

namespace morunata {

bool CopyTakeOvers::IsTakeOver(const ClipChange& change)
{
    if (change.emptied) {
        if (FText)
            FEmptiedAt = change.atMs;
        return false;
    }
    if (!change.text || change.ownOffer || change.excluded || change.failure) {
        // FOwner and FAt may go stale here: without FText no later change counts as the same text.
        FText.reset();
        FEmptiedAt.reset();
        return false;
    }
    const bool sameText = FText && *FText == *change.text;
    // The same program copying again is a copy, however soon.
    const bool sameOwner = change.owner != 0 && change.owner == FOwner;
    const bool known = change.atMs != 0 && FAt != 0;
    const bool kept = known && change.atMs - FAt <= kTakeOverMs;
    // Copied at 1000, emptied at 9000, same text from another owner at 10500: kept fails (9500),
    // restored holds (1500).
    const bool restored = known && FEmptiedAt && *FEmptiedAt != 0 && change.atMs - *FEmptiedAt <= kTakeOverMs;
    const bool takeOver = sameText && !sameOwner && (kept || restored);
    FText = change.text;
    FOwner = change.owner;
    FAt = change.atMs;
    FEmptiedAt.reset();
    return takeOver;
}

bool OfferTakeOvers::Answer(const TakeOverFacts& facts)
{
    // The -1 of an offer never read fails the first test.
    const bool tookWhatItRead
        = facts.ownerReadOffer ? *facts.ownerReadOffer : facts.msSinceRead >= 0 && facts.msSinceRead <= kTakeOverMs;
    if (!tookWhatItRead || FAnswered >= kMaxAnswers)
        return false;
    ++FAnswered;
    return true;
}

} // namespace morunata
