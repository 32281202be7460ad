#include "app/history_file.h"

#include "app/error.h"
#include "io/whole_file.h"

#include <cstring>

namespace morunata {

namespace {

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The text ends at the first NUL byte.
std::size_t TextLength(const std::string& bytes)
{
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()) : bytes.size();
}

// Steps over one line end at i: CR LF, a lone CR or a lone LF.
std::size_t SkipLineEnd(const char* text, std::size_t i, std::size_t end)
{
    if (i < end && text[i] == '\r')
        ++i;
    if (i < end && text[i] == '\n')
        ++i;
    return i;
}

std::size_t CountEntries(const char* text, std::size_t end)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < end; ++count) {
        while (i < end && !IsLineEnd(text[i]))
            ++i;
        i = SkipLineEnd(text, i, end);
    }
    return count;
}

} // namespace

ClipList ParseHistory(const std::string& bytes)
{
    const char* text = bytes.data();
    const std::size_t end = TextLength(bytes);
    ClipList clips;
    clips.reserve(CountEntries(text, end));
    for (std::size_t i = 0; i < end;) {
        const std::size_t start = i;
        while (i < end && !IsLineEnd(text[i]))
            ++i;
        clips.emplace_back(text + start, i - start);
        i = SkipLineEnd(text, i, end);
    }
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
