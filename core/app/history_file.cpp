#include "app/history_file.h"

#include "app/error.h"
#include "io/whole_file.h"

#include <cstring>

namespace morunata {

namespace {

const char* Find(const char* from, const char* end, char c)
{
    const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return at ? static_cast<const char*>(at) : end;
}

} // namespace

// The next CR and the next LF are each found with memchr and kept until
// passed, so the walk stays linear whatever mix of line ends the text has.
bool HistoryParser::Take(std::string_view piece)
{
    if (FMetNul)
        return false;
    if (const void* nul = std::memchr(piece.data(), 0, piece.size())) {
        piece = piece.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - piece.data()));
        FMetNul = true;
    }
    FTaken += piece.size();
    const char* pos = piece.data();
    const char* const end = pos + piece.size();
    if (FAfterCR && pos < end) {
        FAfterCR = false;
        if (*pos == '\n')
            ++pos;
    }
    const char* cr = Find(pos, end, '\r');
    const char* lf = Find(pos, end, '\n');
    while (pos < end) {
        if (cr < pos)
            cr = Find(pos, end, '\r');
        if (lf < pos)
            lf = Find(pos, end, '\n');
        const char* stop = cr < lf ? cr : lf;
        if (stop == end) {
            FPartLine.append(pos, static_cast<std::size_t>(end - pos));
            break;
        }
        Line(std::string_view(pos, static_cast<std::size_t>(stop - pos)));
        // CR LF, a lone CR or a lone LF ends the line.
        pos = stop + 1;
        if (*stop == '\r') {
            if (pos == end)
                FAfterCR = true;
            else if (*pos == '\n')
                ++pos;
        }
    }
    return !FMetNul;
}

void HistoryParser::Line(std::string_view bytes)
{
    if (FPartLine.empty()) {
        FClips.push_back(bytes);
        return;
    }
    FPartLine.append(bytes);
    FClips.push_back(FPartLine);
    FPartLine.clear();
}

void HistoryParser::Finish()
{
    if (!FPartLine.empty())
        FClips.push_back(FPartLine);
    FPartLine.clear();
}

ClipList ParseHistory(std::string_view bytes)
{
    ClipList clips;
    HistoryParser parser(clips);
    parser.Take(bytes);
    parser.Finish();
    return clips;
}

std::string FormatHistory(const ClipList& clips)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(clips.FormattedSize()));
    for (std::string_view piece : clips.Formatted())
        bytes += piece;
    return bytes;
}

namespace {

Error StreamError(const std::string& path, const std::string& reason)
{
    return Error("ストリームへの書き込みエラー: " + path + ": " + reason);
}

} // namespace

HistoryRead LoadClipsFromFile(const std::string& path, ClipList& clips, std::uint64_t* nulAt, FileStamp* stamp)
{
    // Taken first: a change during the read shows as a later stamp.
    if (stamp && !StampFile(path, *stamp))
        *stamp = {};
    ClipList loaded;
    HistoryParser parser(loaded);
    std::string reason;
    if (ReadFilePieces(
            path, [&](std::string_view piece) { return parser.Take(piece); }, &reason)
        != ReadResult::Ok)
        throw Error("ファイル " + path + " は開けません: " + reason);
    parser.Finish();
    clips.swap(loaded);
    if (parser.MetNul()) {
        if (nulAt)
            *nulAt = parser.Taken();
        return HistoryRead::Partial;
    }
    // Each line end is one or two bytes: only CR LF after every entry makes
    // the file exactly as long as the list's own format.
    return clips.FormattedSize() == parser.Taken() ? HistoryRead::Exact : HistoryRead::Whole;
}

void SaveClipsToFile(const std::string& path, const ClipList& clips)
{
    std::string reason;
    switch (WriteWholeFile(path, clips.Formatted(), &reason)) {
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
    std::string reason;
    switch (AppendToFile(path, fileSize, clips.Formatted(from), &reason)) {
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
