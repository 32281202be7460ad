#include "app/history_file.h"

#include "app/error.h"
#include "io/whole_file.h"

#include <cstring>

namespace morunata {

namespace {

// Walks the lines of a text that ends at its first NUL byte. The next CR and
// the next LF are each found with memchr and kept until passed, so the walk
// stays linear whatever mix of line ends the text has.
class Lines {
public:
    explicit Lines(const std::string& bytes)
        : FPos(bytes.data())
        , FEnd(FPos + bytes.size())
    {
        if (const void* nul = std::memchr(FPos, 0, bytes.size()))
            FEnd = static_cast<const char*>(nul);
        FCR = Find('\r');
        FLF = Find('\n');
    }

    // The next line, without its line end; false at the end of the text.
    bool Next(const char*& start, std::size_t& length)
    {
        if (FPos == FEnd)
            return false;
        if (FCR < FPos)
            FCR = Find('\r');
        if (FLF < FPos)
            FLF = Find('\n');
        const char* stop = FCR < FLF ? FCR : FLF;
        start = FPos;
        length = static_cast<std::size_t>(stop - FPos);
        // CR LF, a lone CR or a lone LF ends the line.
        FPos = stop;
        if (FPos < FEnd && *FPos == '\r')
            ++FPos;
        if (FPos < FEnd && *FPos == '\n')
            ++FPos;
        return true;
    }

private:
    const char* Find(char c) const
    {
        const void* at = std::memchr(FPos, c, static_cast<std::size_t>(FEnd - FPos));
        return at ? static_cast<const char*>(at) : FEnd;
    }

    const char* FPos;
    const char* FEnd;
    const char* FCR;
    const char* FLF;
};

} // namespace

ClipList ParseHistory(const std::string& bytes)
{
    const char* start;
    std::size_t length;
    std::size_t count = 0;
    for (Lines lines(bytes); lines.Next(start, length);)
        ++count;
    ClipList clips;
    clips.reserve(count);
    for (Lines lines(bytes); lines.Next(start, length);)
        clips.emplace_back(start, length);
    return clips;
}

std::string FormatHistory(const ClipList& clips)
{
    std::size_t size = 0;
    for (const std::string& clip : clips)
        size += clip.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (const std::string& clip : clips) {
        bytes += clip;
        bytes += "\r\n";
    }
    return bytes;
}

std::uint64_t FormattedSize(const ClipList& clips)
{
    std::uint64_t size = 0;
    for (const std::string& clip : clips)
        size += clip.size() + 2;
    return size;
}

namespace {

Error StreamError(const std::string& path, const std::string& reason)
{
    return Error("ストリームへの書き込みエラー: " + path + ": " + reason);
}

} // namespace

HistoryRead LoadClipsFromFile(const std::string& path, ClipList& clips, std::uint64_t* nulAt)
{
    std::string bytes;
    std::string reason;
    if (ReadWholeFile(path, bytes, &reason) != ReadResult::Ok)
        throw Error("ファイル " + path + " は開けません: " + reason);
    ClipList loaded = ParseHistory(bytes);
    clips.swap(loaded);
    if (const void* nul = std::memchr(bytes.data(), 0, bytes.size())) {
        if (nulAt)
            *nulAt = static_cast<std::uint64_t>(static_cast<const char*>(nul) - bytes.data());
        return HistoryRead::Partial;
    }
    // Each line end is one or two bytes: only CR LF after every entry makes
    // the file exactly as long as the list's own format.
    return FormattedSize(clips) == bytes.size() ? HistoryRead::Exact : HistoryRead::Whole;
}

void SaveClipsToFile(const std::string& path, const ClipList& clips)
{
    std::string reason;
    switch (WriteWholeFile(path, FormatHistory(clips), &reason)) {
    case WriteResult::Ok:
        return;
    case WriteResult::CreateFailed:
        throw Error("ファイル " + path + " を作成できません: " + reason);
    case WriteResult::WriteFailed:
        throw StreamError(path, reason);
    }
}

bool AppendClipsToFile(const std::string& path, std::uint64_t fileSize, const ClipList& clips, std::size_t from)
{
    std::string bytes;
    for (std::size_t i = from; i < clips.size(); ++i) {
        bytes += clips[i];
        bytes += "\r\n";
    }
    std::string reason;
    switch (AppendToFile(path, fileSize, bytes, &reason)) {
    case AppendResult::Ok:
        return true;
    case AppendResult::Changed:
        return false;
    case AppendResult::Failed:
        break;
    }
    throw StreamError(path, reason);
}

} // namespace morunata
