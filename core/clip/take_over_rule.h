// Clipboard managers that take the clipboard over: on a new copy some make
// themselves its owner with the same text, to keep it when its program
// quits; others put the last text back once its owner went away. Neither is
// a copy of the user's. While playing, such a take-over of our offer would
// leave every later paste with the manager's copy of one entry: it is
// answered by offering again, a bounded number of times.
#pragma once

#include "clip/clipboard.h"

#include <cstdint>
#include <optional>
#include <string>

namespace morunata {

// A manager takes the clipboard over within this long of the copy it keeps
// (or of the emptying it mends), even on a busy machine; a user who copies
// the same text again takes longer.
constexpr std::int64_t kTakeOverMs = 2000;

// The recorder's side: which changes are take-overs rather than copies.
class CopyTakeOvers {
public:
    // Takes one change in (any change, in order); true when it is a
    // take-over: the text of the copy before it, from another owner where
    // owners are known, soon after that copy or soon after the clipboard was
    // emptied. A change with unknown time is never one.
    bool IsTakeOver(const ClipChange& change);
    // The text the clipboard holds after the changes taken in, where they
    // tell it: a copy's, or a manager's of it; nothing after a change that
    // was no readable text (an image, a secret, our own offer, a failure)
    // or an emptying not mended.
    std::optional<std::string> ClipboardText() const { return FEmptiedAt ? std::nullopt : FText; }

private:
    std::optional<std::string> FText; // of the last copy or take-over
    std::uint64_t FOwner = 0;
    std::int64_t FAt = 0;
    std::optional<std::int64_t> FEmptiedAt; // since that copy
};

// What the platform knows of a take-over of the standing offer.
struct TakeOverFacts {
    // Whether the new owner read the offer before it took the clipboard,
    // where a read names its reader (X11); nothing where it cannot (Wayland).
    std::optional<bool> ownerReadOffer;
    // How long ago the offer was last read, or -1 when it never was.
    std::int64_t msSinceRead = -1;
};

// The player's side: which losses of the standing offer to answer.
class OfferTakeOvers {
public:
    // Take-overs answered in a row with no paste between them: a manager
    // that takes every offer over is left with the clipboard after this many,
    // rather than chased for ever.
    static constexpr int kMaxAnswers = 3;

    // A paste came, or PLAY: the count starts again.
    void Reset() { FAnswered = 0; }
    // Whether to offer again: the new owner took what it read of the offer
    // (a user's copy made while playing reads nothing of it), and the bound
    // is not reached.
    bool Answer(const TakeOverFacts& facts);
    int Answered() const { return FAnswered; }

private:
    int FAnswered = 0;
};

} // namespace morunata
