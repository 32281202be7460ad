// The history file read on a thread of its own, started before the window
// is made: its entries arrive a block at a time, so that the window shows
// the first rows at once and the rest as they come, whatever the file's
// length. The entries are moved over, never copied: the file is in memory
// once.
#pragma once

#include "app/history_file.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace morunata {

class HistoryPreload {
public:
    // How the file is read: StreamClipsFromFile, or a reader that paces it.
    using Reader = std::function<HistoryRead(const std::string& path, const std::function<void(ClipList&&)>& arrived,
        std::uint64_t* nulAt, FileStamp* stamp)>;

    // Starts reading the file, when there is one.
    explicit HistoryPreload(std::string path, Reader reader = DefaultReader());
    // Stops a read that still runs, and waits for it.
    ~HistoryPreload();
    HistoryPreload(const HistoryPreload&) = delete;
    HistoryPreload& operator=(const HistoryPreload&) = delete;

    const std::string& Path() const { return FPath; }
    // Whether a read was started (the file was there) and its end not yet
    // taken.
    bool Reading() const { return FThread.joinable(); }

    // What the read found, once Take has said it ended; Take throws its
    // Error then instead, when it failed.
    struct End {
        HistoryRead read = HistoryRead::Exact;
        std::uint64_t nulAt = 0;
        FileStamp stamp;
    };

    // Moves the entries that arrived so far to the end of clips; wait: first
    // waits for some to arrive, or for the end. true once the read has ended
    // and every entry is taken: then end is filled in, or the read's Error is
    // thrown, and Reading() is false.
    bool Take(ClipList& clips, bool wait, End& end);
    // Waits for the end and takes everything; throws the read's Error.
    End TakeAll(ClipList& clips);

private:
    static Reader DefaultReader();
    void Read(const Reader& reader);

    std::string FPath;
    std::mutex FMutex;
    std::condition_variable FChanged;
    ClipList FArrived; // read and not yet taken
    bool FEnded = false;
    End FEnd;
    std::exception_ptr FError;
    std::atomic<bool> FStop { false };
    std::thread FThread;
};

} // namespace morunata
