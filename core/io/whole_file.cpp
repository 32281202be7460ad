#include "io/whole_file.h"

namespace morunata {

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
