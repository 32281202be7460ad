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

void LoadClipsFromFile(const std::string& path, ClipList& clips)
{
    std::string bytes;
    if (ReadWholeFile(path, bytes) != ReadResult::Ok)
        throw Error("ファイル " + path + " は開けません");
    ClipList loaded = ParseHistory(bytes);
    clips.swap(loaded);
}

void SaveClipsToFile(const std::string& path, const ClipList& clips)
{
    switch (WriteWholeFile(path, FormatHistory(clips))) {
    case WriteResult::Ok:
        return;
    case WriteResult::CreateFailed:
        throw Error("ファイル " + path + " を作成できません");
    case WriteResult::WriteFailed:
        throw Error("ストリームへの書き込みエラー");
    }
}

} // namespace morunata
