// The history file read on a thread of its own while the window is being
// made, so that a long history adds little of its reading time to the start.
#pragma once

#include "app/history_file.h"

#include <cstdint>
#include <future>
#include <string>

namespace morunata {

class HistoryPreload {
public:
    // Starts reading the file, when there is one.
    explicit HistoryPreload(std::string path);
    ~HistoryPreload();
    HistoryPreload(const HistoryPreload&) = delete;
    HistoryPreload& operator=(const HistoryPreload&) = delete;

    const std::string& Path() const { return FPath; }
    // Once: what LoadClipsFromFile(Path(), ...) would give, waiting for the
    // read to end; throws its Error.
    HistoryRead Take(ClipList& clips, std::uint64_t* nulAt, FileStamp* stamp);

private:
    struct Result {
        ClipList clips;
        HistoryRead read = HistoryRead::Exact;
        std::uint64_t nulAt = 0;
        FileStamp stamp;
    };

    std::string FPath;
    std::future<Result> FResult;
};

} // namespace morunata
