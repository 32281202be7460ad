/*
 * Reads a file on a worker thread and hands its entries over through FArrived, under FMutex. Read
 * appends blocks, then sets FEnded with the result or the error; Take moves out what has come and,
 * after the end, joins the thread.
 */
#include "app/history_preload.h"

#include "io/background_thread.h"

#include <utility>

namespace morunata {

namespace {
// Ends a read that nobody waits for any more.
struct Stopped { };
} // namespace

HistoryPreload::Reader HistoryPreload::DefaultReader()
{
    return [](const std::string& path, const std::function<void(ClipList &&)>& arrived, std::uint64_t* nulAt,
               FileStamp* stamp) { return StreamClipsFromFile(path, arrived, nulAt, stamp); };
}

HistoryPreload::HistoryPreload(std::string path, Reader reader)
    : FPath(std::move(path))
{
    if (IsRegularFile(FPath))
        FThread = std::thread([this, reader = std::move(reader)] { Read(reader); });
}

HistoryPreload::~HistoryPreload()
{
    // Set before the join, which would otherwise last until the whole file is read.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

void HistoryPreload::Read(const Reader& reader)
{
    // The window starts and paints first; the entries follow.
    RunThisThreadInBackground();
    End end;
    std::exception_ptr error;
    try {
        end.read = reader(
            FPath,
            [this](ClipList&& clips) {
                // The exception unwinds the reader, so a stop takes effect when the next block
                // arrives.
                if (FStop)
                    throw Stopped {};
                std::lock_guard<std::mutex> lock(FMutex);
                FArrived.Append(std::move(clips));
                FChanged.notify_all();
            },
            &end.nulAt, &end.stamp);
    } catch (const Stopped&) {
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(FMutex);
    FEnded = true;
    FEnd = end;
    FError = error;
    FChanged.notify_all();
}

bool HistoryPreload::Take(ClipList& clips, bool wait, End& end)
{
    if (!FThread.joinable())
        return true;
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(FMutex);
        if (wait)
            FChanged.wait(lock, [this] { return FEnded || !FArrived.empty(); });
        // Entries and FEnded are read under one lock, so once ended is true no entry is left
        // behind.
        clips.Append(std::move(FArrived));
        ended = FEnded;
    }
    if (!ended)
        return false;
    // Joined before the rethrow, so Reading() is false after a failure too, and a further Take
    // returns true with end unchanged.
    FThread.join();
    if (FError)
        std::rethrow_exception(FError);
    end = FEnd;
    return true;
}

HistoryPreload::End HistoryPreload::TakeAll(ClipList& clips)
{
    End end;
    while (!Take(clips, true, end)) { }
    return end;
}

} // namespace morunata
