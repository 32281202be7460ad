// What the history file holds, kept in step with the list: new entries are
// added to its end soon after they come, any other change rewrites it
// whole, and every write and flush of it runs on the background runner, so
// that the window thread never waits for the disk, except where it must:
// the close, the end of the session and SAVE wait for their write.
#pragma once

#include "app/background_runner.h"
#include "app/history_file.h"
#include "clip/clip_list.h"
#include "clip/clipboard.h"
#include "io/whole_file.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace morunata {

class THistoryKeeper {
public:
    // From the first change to its flush: a burst of copies is written
    // once, and a crash costs at most the last fraction of a second.
    static constexpr int kFlushDelayMs = 300;
    // How often a write that still runs is looked at: entries that came
    // meanwhile follow it soon after it ends.
    static constexpr int kWriteCheckMs = 20;

    using TimerMaker = std::function<std::unique_ptr<TTimer>(TNotifyProc)>;

    // Keeps the file path in step with clips, which must outlive it.
    THistoryKeeper(std::string path, const ClipList& clips, TBackgroundRunner& runner, const TimerMaker& makeTimer);
    // Waits for a write that runs.
    ~THistoryKeeper();
    THistoryKeeper(const THistoryKeeper&) = delete;
    THistoryKeeper& operator=(const THistoryKeeper&) = delete;

    const std::string& Path() const { return FPath; }

    // The start read the file into the list: what the read found, and the
    // file's stamp from just before it. After a Partial read the file is
    // never written over until it is kept aside.
    void Loaded(HistoryRead read, const FileStamp& stamp);
    // Gives the unread file a name of its own ("<path>.unread-<time>"),
    // which it returns; empty when the file has gone meanwhile. Throws Error.
    std::string KeepUnreadAside();

    // The list changed; appended: only by new entries at its end. A flush
    // follows kFlushDelayMs later.
    void Changed(bool appended);
    // Collects the write that ended, and starts the next one the list
    // needs. A failure is thrown as Error once, then kept quiet until a
    // write succeeds again; it is tried again at the next change.
    void Flush();
    // Instead of the timer, schedule is asked for each call of Flush.
    void SetScheduler(std::function<void()> schedule) { FSchedule = std::move(schedule); }
    // The file does not hold the whole list yet.
    bool Pending() const { return FPending; }
    bool Writing() const { return FJob.has_value(); }
    // How many writes have put the list (or its start) on the disk so far.
    std::uint64_t Writes() const { return FWrites; }

    // The close and the end of the session: waits for a write that runs
    // (its failure is left to this one), then rewrites the file unless it
    // is the list already. Throws Error.
    void WriteOut();
    // SAVE: the list to path, waited for; should that be the history file
    // itself, the next flush rewrites it. Throws Error.
    void SaveCopy(const std::string& path);
    // No flush after this; a write that runs is waited for, quietly.
    void Finish();

private:
    // What a write on the runner found, read once its future has ended.
    struct Outcome {
        bool keptAside = false; // the unread file has a name of its own now
        bool written = false; // false: the file was not as expected, nothing was added
        FileStamp stamp; // the file as the write left it
    };
    struct Job {
        std::future<void> done;
        std::shared_ptr<Outcome> outcome;
        std::size_t count; // the entries the file holds after it
        std::uint64_t size; // their bytes in the file
        std::uint64_t rewrites; // FRewrites when it started
    };

    void Soon(int delayMs);
    void Start();
    Job Rewrite(const ClipList& clips, bool ownCopy);
    // Takes in what the ended write left on the disk, or throws its error.
    void Collect();
    void WaitQuietly();
    bool DiskHoldsTheList() const;
    void OnDisk(std::size_t count, std::uint64_t size, const FileStamp& stamp);

    const std::string FPath;
    const ClipList& FClips;
    TBackgroundRunner& FRunner;
    std::unique_ptr<TTimer> FTimer;
    std::optional<std::int64_t> FDue; // when the timer fires
    std::function<void()> FSchedule;
    // The file exists but was not read whole, and is not kept aside yet.
    bool FUnread = false;
    // What the file holds: FormatHistory of the first FDiskCount entries
    // (FDiskSize bytes), when FDiskExact.
    bool FDiskExact = false;
    std::size_t FDiskCount = 0;
    std::uint64_t FDiskSize = 0;
    FileStamp FDiskStamp;
    bool FPending = false;
    bool FFailed = false;
    bool FFinished = false;
    std::uint64_t FRewrites = 0; // changes other than entries added at the end
    std::uint64_t FWrites = 0;
    std::optional<Job> FJob;
};

} // namespace morunata
