#include "app/history_preload.h"

#include <stdexcept>
#include <utility>

namespace morunata {

HistoryPreload::HistoryPreload(std::string path)
    : FPath(std::move(path))
{
    if (!IsRegularFile(FPath))
        return;
    FResult = std::async(std::launch::async, [path = FPath] {
        Result result;
        result.read = LoadClipsFromFile(path, result.clips, &result.nulAt, &result.stamp);
        return result;
    });
}

HistoryPreload::~HistoryPreload()
{
    if (FResult.valid())
        FResult.wait();
}

HistoryRead HistoryPreload::Take(ClipList& clips, std::uint64_t* nulAt, FileStamp* stamp)
{
    if (!FResult.valid()) // no file at the start, or taken already: read now
        return LoadClipsFromFile(FPath, clips, nulAt, stamp);
    Result result = FResult.get();
    clips.swap(result.clips);
    if (nulAt)
        *nulAt = result.nulAt;
    if (stamp)
        *stamp = result.stamp;
    return result.read;
}

} // namespace morunata
