#include "io/whole_file.h"

#include <memory>

namespace morunata {

namespace {
constexpr std::size_t kReadPieceBytes = 256 * 1024;
} // namespace

ReadResult ReadFilePieces(
    const std::string& path, const std::function<bool(std::string_view)>& take, std::string* reason)
{
    FileReader file;
    const ReadResult opened = file.Open(path, reason);
    if (opened != ReadResult::Ok)
        return opened;
    const std::unique_ptr<char[]> piece(new char[kReadPieceBytes]);
    for (;;) {
        const std::ptrdiff_t got = file.Read(piece.get(), kReadPieceBytes, reason);
        if (got < 0)
            return ReadResult::Failed;
        if (got == 0 || !take(std::string_view(piece.get(), static_cast<std::size_t>(got))))
            return ReadResult::Ok;
    }
}

ReadResult ReadWholeFile(const std::string& path, std::string& bytes, std::string* reason)
{
    bytes.clear();
    const ReadResult read = ReadFilePieces(
        path,
        [&](std::string_view piece) {
            bytes.append(piece);
            return true;
        },
        reason);
    if (read != ReadResult::Ok)
        bytes.clear();
    return read;
}

} // namespace morunata
