// How PLAY walks the list: which entry a paste gets, where the selection goes
// after it, whether that entry leaves the list and whether play ends there.
// A pure function of the list's size, the selection and the play options.
#pragma once

#include <optional>
#include <string>

namespace morunata {

struct PlayOptions {
    bool reverse = false; // newest to oldest: each paste moves the selection up
    bool take = false; // each paste removes the entry it handed out
    bool once = false; // no wrapping: play ends after the last entry in its direction
    bool Any() const { return reverse || take || once; }
    friend bool operator==(PlayOptions a, PlayOptions b)
    {
        return a.reverse == b.reverse && a.take == b.take && a.once == b.once;
    }
};

struct PlayStep {
    int served = -1; // the entry this paste gets; -1: the list is empty
    bool taken = false; // that entry is removed from the list
    int select = -1; // the selection afterwards, in the list as it is then; -1: none
    bool ends = false; // play ends after this paste
    friend bool operator==(const PlayStep& a, const PlayStep& b)
    {
        return a.served == b.served && a.taken == b.taken && a.select == b.select && a.ends == b.ends;
    }
};

// The row play starts from when the selection is not a row of the list:
// the first, or the last with REVERSE; -1 for an empty list.
int PlayStart(int count, PlayOptions options);

// One paste from a list of count entries with row selected.
PlayStep NextPlay(int count, int selected, PlayOptions options);

// How many entries are left to paste before play ends, counting the selected
// one; nothing when play never ends (it wraps and takes nothing).
std::optional<int> EntriesLeft(int count, int selected, PlayOptions options);

// What the status line adds to its state for the options that are on:
// " 3 LEFT [TAKE ONCE]", " [REVERSE]"; empty with every option off.
std::string PlayStatusText(int count, int selected, PlayOptions options);

} // namespace morunata
