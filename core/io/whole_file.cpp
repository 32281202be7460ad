/*
 * Reads files through FileReader's system-specific Open and Read, piece by piece into one string,
 * and keeps the process-wide notice that file trouble is reported to under a mutex.
 */
#include "io/whole_file.h"

#include "io/file_notice.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace morunata {

namespace {
constexpr std::size_t kReadPieceBytes = 256 * 1024;

// Held while the notice runs, so a notice must not call SetFileNotice or NoteFileTrouble.
std::mutex gNoticeMutex;
FileNotice gNotice = [](const std::string& what) { std::fprintf(stderr, "morunata: %s\n", what.c_str()); };
} // namespace

FileNotice SetFileNotice(FileNotice notice)
{
    const std::lock_guard<std::mutex> lock(gNoticeMutex);
    // The swap leaves the earlier notice in the parameter, ready to return.
    std::swap(gNotice, notice);
    return notice;
}

void NoteFileTrouble(const std::string& what)
{
    const std::lock_guard<std::mutex> lock(gNoticeMutex);
    if (gNotice)
        gNotice(what);
}

bool FileReader::ReadPieces(const std::function<bool(std::string_view)>& take, std::string* reason)
{
    const std::unique_ptr<char[]> piece(new char[kReadPieceBytes]);
    for (;;) {
        const std::ptrdiff_t got = Read(piece.get(), kReadPieceBytes, reason);
        if (got < 0)
            return false;
        // Stopping early at take's request counts as success, like reaching the end.
        if (got == 0 || !take(std::string_view(piece.get(), static_cast<std::size_t>(got))))
            return true;
    }
}

ReadResult ReadWholeFile(const std::string& path, std::string& bytes, std::string* reason)
{
    bytes.clear();
    FileReader file;
    const ReadResult opened = file.Open(path, reason);
    if (opened != ReadResult::Ok)
        return opened;
    if (file.ReadPieces(
            [&](std::string_view piece) {
                bytes.append(piece);
                return true;
            },
            reason))
        return ReadResult::Ok;
    // Pieces appended before the failure are dropped.
    bytes.clear();
    return ReadResult::Failed;
}

} // namespace morunata
