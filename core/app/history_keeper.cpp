#include "app/history_keeper.h"

#include "app/error.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

namespace morunata {

namespace {
bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(path), ec));
}

// "<path>.unread-YYYYMMDD-HHMMSS", a name not taken yet.
std::string UnreadName(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    char stamp[32] = "";
    std::tm local {};
#ifdef _WIN32
    if (localtime_s(&local, &now) == 0)
#else
    if (localtime_r(&now, &local))
#endif
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".unread-" + stamp;
    std::string name = base;
    for (int i = 2; Exists(name) && i < 1000; ++i)
        name = base + "-" + std::to_string(i);
    return name;
}

// The name the file now has beside path, or empty when there is no file.
std::string KeepAside(const std::string& path)
{
    if (!Exists(path))
        return {};
    const std::string aside = UnreadName(path);
    std::string reason;
    if (!KeepFileAside(path, aside, &reason))
        throw Error("元のファイルを " + aside + " として残せません: " + reason);
    return aside;
}

bool Ended(const std::future<void>& done)
{
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
} // namespace

THistoryKeeper::THistoryKeeper(
    std::string path, const ClipList& clips, TBackgroundRunner& runner, const TimerMaker& makeTimer)
    : FPath(std::move(path))
    , FClips(clips)
    , FRunner(runner)
    , FTimer(makeTimer([this] {
        FDue.reset();
        Flush();
    }))
{
}

THistoryKeeper::~THistoryKeeper()
{
    Finish();
}

void THistoryKeeper::Loaded(HistoryRead read, const FileStamp& stamp)
{
    FDiskExact = read == HistoryRead::Exact;
    FDiskCount = FClips.size();
    FDiskSize = FClips.FormattedSize();
    FDiskStamp = stamp;
    FUnread = read == HistoryRead::Partial;
}

std::string THistoryKeeper::KeepUnreadAside()
{
    const std::string aside = KeepAside(FPath);
    FUnread = false;
    FDiskExact = false;
    return aside;
}

void THistoryKeeper::Soon(int delayMs)
{
    if (FSchedule) {
        FSchedule();
        return;
    }
    if (!FTimer)
        return;
    const std::int64_t due = FTimer->NowMs() + delayMs;
    if (FDue && *FDue <= due)
        return;
    FDue = due;
    FTimer->Start(delayMs);
}

void THistoryKeeper::Changed(bool appended)
{
    if (!appended) {
        FDiskExact = false;
        ++FRewrites;
    }
    FPending = true;
    Soon(kFlushDelayMs);
}

THistoryKeeper::Job THistoryKeeper::Rewrite(const ClipList& clips, bool ownCopy)
{
    Job job { {}, std::make_shared<Outcome>(), clips.size(), clips.FormattedSize(), FRewrites };
    auto write = [path = FPath, unread = FUnread, outcome = job.outcome](const ClipList& list) {
        if (unread) {
            KeepAside(path);
            outcome->keptAside = true;
        }
        SaveClipsToFile(path, list);
        outcome->written = true;
        StampFile(path, outcome->stamp);
    };
    // The list goes on changing while a flush writes; a caller that waits
    // for the write lends the list itself.
    if (ownCopy)
        job.done = FRunner.Run([write, copy = clips] { write(copy); });
    else
        job.done = FRunner.Run([write, &clips] { write(clips); });
    return job;
}

void THistoryKeeper::Start()
{
    if (!FDiskExact || FUnread || FDiskCount > FClips.size()) {
        FJob = Rewrite(FClips, true);
        return;
    }
    ClipList added;
    for (std::size_t i = FDiskCount; i < FClips.size(); ++i)
        added.push_back(FClips[i]);
    Job job { {}, std::make_shared<Outcome>(), FClips.size(), FClips.FormattedSize(), FRewrites };
    job.done = FRunner.Run([path = FPath, from = FDiskSize, added = std::move(added), outcome = job.outcome] {
        outcome->written = AppendClipsToFile(path, from, added, 0);
        if (outcome->written)
            StampFile(path, outcome->stamp);
    });
    FJob = std::move(job);
}

void THistoryKeeper::Collect()
{
    Job job = std::move(*FJob);
    FJob.reset();
    job.done.wait();
    if (job.outcome->keptAside) {
        FUnread = false;
        FDiskExact = false;
    }
    job.done.get();
    if (!job.outcome->written) { // someone else changed the file: rewritten next
        FDiskExact = false;
        return;
    }
    // The file is the list as it was then: with entries added since, it
    // still takes them at its end; after any other change, it is rewritten.
    if (job.rewrites == FRewrites)
        OnDisk(job.count, job.size, job.outcome->stamp);
}

void THistoryKeeper::OnDisk(std::size_t count, std::uint64_t size, const FileStamp& stamp)
{
    FDiskStamp = stamp;
    FDiskExact = true;
    FDiskCount = count;
    FDiskSize = size;
    FFailed = false;
    ++FWrites;
    if (count == FClips.size())
        FPending = false;
}

void THistoryKeeper::Flush()
{
    if (FFinished)
        return;
    try {
        if (FJob) {
            if (!Ended(FJob->done)) {
                Soon(kWriteCheckMs);
                return;
            }
            Collect();
        }
        // An append the file refuses is followed by a rewrite at once.
        for (int tries = 0; tries < 2 && FPending; ++tries) {
            Start();
            if (!Ended(FJob->done)) {
                Soon(kWriteCheckMs);
                return;
            }
            Collect();
        }
    } catch (const Error&) {
        if (FFailed)
            return;
        FFailed = true;
        throw;
    }
}

void THistoryKeeper::WaitQuietly()
{
    if (!FJob)
        return;
    try {
        Collect();
    } catch (const Error&) {
    }
}

bool THistoryKeeper::DiskHoldsTheList() const
{
    FileStamp now;
    return FDiskExact && !FUnread && FDiskCount == FClips.size() && StampFile(FPath, now) && now == FDiskStamp;
}

void THistoryKeeper::WriteOut()
{
    // This write does what the next flush would; should it fail, it is
    // reported here and tried again at the next change, as a flush is.
    FDue.reset();
    if (FTimer)
        FTimer->Stop();
    WaitQuietly();
    // A list that is on the disk already is not written again.
    if (DiskHoldsTheList())
        return;
    FJob = Rewrite(FClips, false);
    try {
        Collect();
    } catch (const Error&) {
        FFailed = true;
        throw;
    }
}

void THistoryKeeper::SaveCopy(const std::string& path)
{
    WaitQuietly();
    FRunner.Run([&] { SaveClipsToFile(path, FClips); }).get();
    FDiskExact = false;
}

void THistoryKeeper::Finish()
{
    FFinished = true;
    WaitQuietly();
}

} // namespace morunata
