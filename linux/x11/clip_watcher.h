// The recorder's side of the clipboard: for every new owner of CLIPBOARD it
// reads what recording needs (the targets once, the password mark, the
// text) and only then calls its change callback with the finished snapshot.
// Nothing waits for an owner: the window stays live while one takes its time.
#pragma once

#include "clip/clip_text.h"
#include "clip/clipboard.h"
#include "x11/owner_retakes.h"
#include "x11/selection_reader.h"

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace morunata {

struct ClipReadOptions {
    std::size_t maxBytes = kMaxClipboardBytes;
    int timeoutMs = SelectionReader::kTimeoutMs;
};

// What one change of the clipboard holds, as far as recording cares.
struct ClipSnapshot {
    bool ownOffer = false; // an offer of this program's paste server
    bool hasText = false;
    bool excluded = false; // marked by its program as not to be kept
    std::string text; // UTF-8 as the owner sent it, or converted from Latin-1
    bool emptied = false; // the owner gave the clipboard up or went away
    std::uint32_t owner = 0; // the base of the owner's resource ids
    std::int64_t atMs = 0; // when the change was seen, steady clock
};

// The clipboard's contents while this program owns it, read in-process.
ClipSnapshot OwnSnapshot();

// Tells the user of reads that failed: each kind of failure once, then no
// more of it until a read succeeds again, so an owner that keeps failing
// brings one message rather than one for every copy.
class ReadProblems {
public:
    using ShowProc = std::function<void(const std::string& message)>;
    explicit ReadProblems(ShowProc show)
        : FShow(std::move(show))
    {
    }
    void Failed(const std::string& message);
    void Succeeded() { FTold.clear(); }

private:
    ShowProc FShow;
    std::set<std::string> FTold;
};

class QtClipWatcher : public QObject, public TClipWatcher {
    Q_OBJECT
public:
    using SnapshotProc = std::function<void(const ClipSnapshot&)>;

    QtClipWatcher(SnapshotProc onSnapshot, ReadProblems& problems, ClipReadOptions options = {});
    ~QtClipWatcher() override;

private:
    void OwnersChanged(const std::vector<SelectionReader::OwnerChange>& all);
    // Whether a change is a compositor's give-up-and-retake, which is no copy.
    bool Retake(const SelectionReader::OwnerChange& change);
    void TargetsRead(SelectionReader::Result result);
    void MarkRead(SelectionReader::Result result);
    void ReadText();
    void TextRead(SelectionReader::Result result);
    // The read at hand failed; whether it was one (else the caller goes on).
    bool Failed(SelectionReader::Outcome outcome);
    void Deliver();
    bool Lists(std::uint32_t target) const;

    SnapshotProc FOnSnapshot;
    ReadProblems& FProblems;
    ClipReadOptions FOptions;
    SelectionReader FReader;
    std::uint32_t FTargetsAtom = 0;
    std::uint32_t FAtomAtom = 0;
    std::uint32_t FMarkAtom = 0;
    std::vector<std::uint32_t> FTextAtoms; // best first
    std::vector<std::uint32_t> FUtf8Types;
    std::vector<std::uint32_t> FLatin1Types;
    std::uint32_t FWmSelection = 0;
    OwnerRetakes FRetakes;
    // A give-up that was no copy ended a read: the retake reads again.
    bool FGivenUpMidRead = false;

    // The change at hand.
    std::uint32_t FTime = 0;
    std::vector<std::uint32_t> FTargets;
    ClipSnapshot FSnapshot;
};

} // namespace morunata
