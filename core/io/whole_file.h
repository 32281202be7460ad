// Whole-file reads and writes for the settings and history files. A write
// goes to a temporary file beside the target, which replaces the target only
// once it is complete, so an interrupted or failed write leaves the earlier
// file as it was.
#pragma once

#include <string>

namespace morunata {

enum class ReadResult {
    Ok,
    Missing, // no file of that name
    Failed, // there is one, but it cannot be opened or read
};

// Reads every byte of the file into bytes (left empty unless Ok).
ReadResult ReadWholeFile(const std::string& path, std::string& bytes);

enum class WriteResult {
    Ok,
    CreateFailed, // the temporary file could not be made, or not put in place
    WriteFailed, // it could not be written completely
};

// Replaces the file's contents with bytes, making its folder when missing.
WriteResult WriteWholeFile(const std::string& path, const std::string& bytes);

// The name of the temporary file that WriteWholeFile writes beside path.
std::string TemporaryFileFor(const std::string& path);

} // namespace morunata
