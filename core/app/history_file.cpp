#include "app/history_file.h"

#include "app/error.h"
#include "io/whole_file.h"

#include <algorithm>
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

namespace {

// Cuts the whole lines at the start of block.bytes off into block, when they
// are in the list's own format: each ends with CR LF and none holds a CR or
// a NUL. Two or more lines make a block of at most kBlockBytes. What follows
// them moves to rest. false, with nothing cut, when a line up to the last
// one found is in another format.
bool CutOwnLines(ClipList::Block& block, ClipList::Block& rest)
{
    const char* const data = block.bytes.data();
    const std::size_t size = block.bytes.size();
    std::size_t cut = 0;
    block.starts.clear();
    while (cut < size) {
        const void* found = std::memchr(data + cut, '\n', size - cut);
        if (!found)
            break;
        const char* lf = static_cast<const char*>(found);
        const std::size_t end = static_cast<std::size_t>(lf - data) + 1;
        if (!block.starts.empty() && end > ClipList::kBlockBytes)
            break;
        if (lf == data + cut || lf[-1] != '\r') {
            block.starts.clear();
            return false;
        }
        block.starts.push_back(static_cast<std::uint32_t>(cut));
        cut = end;
    }
    // Every CR is the one before a line's LF exactly when there are as many.
    std::size_t crs = 0;
    for (const char* at = data; (at = static_cast<const char*>(std::memchr(at, '\r', cut - (at - data)))); ++at)
        ++crs;
    if (crs != block.starts.size() || std::memchr(data, 0, cut)) {
        block.starts.clear();
        return false;
    }
    if (cut == 0)
        return true;
    rest.bytes.reserve(std::max(ClipList::kBlockBytes, size - cut));
    rest.bytes.append(data + cut, size - cut);
    block.bytes.grown(cut);
    return true;
}

} // namespace

namespace {

// The usual history is in the list's own format: it is read straight into
// the list's blocks. From the first block that is not, the rest of the file
// goes through HistoryParser. With arrived, each block read goes there at
// once, and clips gets only what the parser made of the rest.
HistoryRead ReadHistory(const std::string& path, ClipList& clips, const std::function<void(ClipList&&)>* arrived,
    std::uint64_t* nulAt, FileStamp* stamp)
{
    // Taken first: a change during the read shows as a later stamp.
    if (stamp)
        StampFile(path, *stamp);
    std::string reason;
    FileReader file;
    auto failed = [&] { return Error("ファイル " + path + " は開けません: " + reason); };
    if (file.Open(path, &reason) != ReadResult::Ok)
        throw failed();
    ClipList loaded;
    std::uint64_t own = 0; // bytes read into blocks as they are
    std::uint64_t handed = 0; // of them, the bytes handed to arrived
    ClipList::Block block;
    bool ownFormat = true;
    bool end = false;
    while (ownFormat && !end) {
        ByteBuffer& bytes = block.bytes;
        if (bytes.size() == bytes.capacity())
            bytes.reserve(std::max(ClipList::kBlockBytes, 2 * bytes.capacity()));
        const std::ptrdiff_t got = file.Read(bytes.data() + bytes.size(), bytes.capacity() - bytes.size(), &reason);
        if (got < 0)
            throw failed();
        end = got == 0;
        bytes.grown(bytes.size() + static_cast<std::size_t>(got));
        while ((end || bytes.size() == bytes.capacity()) && !bytes.empty()) {
            ClipList::Block rest;
            ownFormat = CutOwnLines(block, rest);
            if (!ownFormat || block.starts.empty())
                break;
            own += block.bytes.size();
            loaded.AdoptBlock(std::move(block));
            block = std::move(rest);
            if (arrived) {
                handed += loaded.FormattedSize();
                (*arrived)(std::move(loaded));
                loaded.clear();
            }
        }
    }
    // What is left: a last line without its line end, or everything from a
    // block in another format on.
    HistoryParser parser(loaded);
    if (parser.Take(std::string_view(block.bytes.data(), block.bytes.size())) && !end
        && !file.ReadPieces([&](std::string_view piece) { return parser.Take(piece); }, &reason))
        throw failed();
    parser.Finish();
    clips.swap(loaded);
    if (parser.MetNul()) {
        if (nulAt)
            *nulAt = own + parser.Taken();
        return HistoryRead::Partial;
    }
    // Each line end is one or two bytes: only CR LF after every entry makes
    // the file exactly as long as the list's own format.
    return handed + clips.FormattedSize() == own + parser.Taken() ? HistoryRead::Exact : HistoryRead::Whole;
}

} // namespace

HistoryRead LoadClipsFromFile(const std::string& path, ClipList& clips, std::uint64_t* nulAt, FileStamp* stamp)
{
    return ReadHistory(path, clips, nullptr, nulAt, stamp);
}

HistoryRead StreamClipsFromFile(
    const std::string& path, const std::function<void(ClipList&&)>& arrived, std::uint64_t* nulAt, FileStamp* stamp)
{
    ClipList rest;
    const HistoryRead read = ReadHistory(path, rest, &arrived, nulAt, stamp);
    if (!rest.empty())
        arrived(std::move(rest));
    return read;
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
