// The history text format: every entry's bytes followed by CR LF. Reading
// splits at CR, LF or CR LF and stops at the first NUL byte.
#pragma once

#include "clip/clip_list.h"
#include "io/whole_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace morunata {

// Splits a file's bytes into entries, a piece at a time: a line may run on
// from one piece into the next, and so may a CR LF.
class HistoryParser {
public:
    explicit HistoryParser(ClipList& clips)
        : FClips(clips)
    {
    }
    // The next piece of the file; false once a NUL was met, and nothing from
    // it on is taken.
    bool Take(std::string_view piece);
    // The end of the file: a last line without a line end is an entry too.
    void Finish();
    // The bytes taken, up to the NUL when there was one.
    std::uint64_t Taken() const { return FTaken; }
    bool MetNul() const { return FMetNul; }

private:
    void Line(std::string_view bytes);

    ClipList& FClips;
    std::string FPartLine; // the start of a line that the next piece goes on with
    bool FAfterCR = false; // the last piece ended with the CR of a line end
    bool FMetNul = false;
    std::uint64_t FTaken = 0;
};

// Splits a whole file's bytes into entries.
ClipList ParseHistory(std::string_view bytes);
// Joins entries into the file's bytes.
std::string FormatHistory(const ClipList& clips);

// What a read found of the file.
enum class HistoryRead {
    Exact, // the file is the list in this format, byte for byte
    Whole, // every entry, with other line ends: a save rewrites it, losing nothing
    Partial, // the reader stopped at a NUL byte: what follows it is not in the list
};

// Reads the whole file, a piece at a time. Throws Error("ファイル %s は開けません: <reason>")
// when it cannot be opened; the list is then untouched. nulAt, when given,
// gets the offset of the NUL a Partial read stopped at; stamp, when given,
// the file's stamp from just before the read (all zero without a file).
HistoryRead LoadClipsFromFile(
    const std::string& path, ClipList& clips, std::uint64_t* nulAt = nullptr, FileStamp* stamp = nullptr);
// The same read with the entries handed to arrived as they are read, in
// order, a list of a block or more at a time; clips gets none of them. An
// error thrown on the way leaves what arrived before it.
HistoryRead StreamClipsFromFile(const std::string& path, const std::function<void(ClipList&&)>& arrived,
    std::uint64_t* nulAt = nullptr, FileStamp* stamp = nullptr);
// Writes the list so that a failed or interrupted save never destroys the
// earlier file: a temporary file in the same folder replaces it only when
// complete and on the disk. Throws Error("ファイル %s を作成できません: <reason>")
// or Error("ストリームへの書き込みエラー: %s: <reason>").
void SaveClipsToFile(const std::string& path, const ClipList& clips);
// Adds clips[from...] to the end of a file that holds fileSize bytes and
// flushes them to the disk. false, with nothing written, when the file is not
// there or not of that size; throws the stream error when the write fails.
bool AppendClipsToFile(const std::string& path, std::uint64_t fileSize, const ClipList& clips, std::size_t from);

} // namespace morunata
