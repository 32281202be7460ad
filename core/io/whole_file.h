// Whole-file reads and writes for the settings and history files. A write
// goes to a temporary file beside the target, which replaces the target only
// once it is complete and flushed to the disk, so an interrupted or failed
// write leaves the earlier file as it was.
//
// The files hold what the user copied: new files and folders are private to
// the user, and a file's own mode is kept where it is stricter. The system
// part lives in whole_file_posix.cpp and whole_file_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morunata {

enum class ReadResult {
    Ok,
    Missing, // no file of that name
    Failed, // there is something of that name, but not a file that can be read
};

// A file's bytes as pieces that follow one another, so that a large file
// never has to be copied into one string first.
using FilePieces = std::vector<std::string_view>;

// A regular file opened for reading from its start.
class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    // Only a regular file opens; anything else (a folder, a FIFO, a device)
    // fails at once without waiting for a writer. reason, when given, gets
    // the system's message on failure.
    ReadResult Open(const std::string& path, std::string* reason = nullptr);
    // Reads up to size bytes into data: how many came, 0 at the end of the
    // file, -1 on failure.
    std::ptrdiff_t Read(char* data, std::size_t size, std::string* reason = nullptr);
    // Hands the rest of the file to take, a piece at a time, until the end
    // or until take returns false; false when a read fails.
    bool ReadPieces(const std::function<bool(std::string_view)>& take, std::string* reason = nullptr);

private:
    std::intptr_t FHandle = -1; // the system's handle of the open file
};

// Reads every byte of the file into bytes (left empty unless Ok). Only a
// regular file is read; anything else (a folder, a FIFO, a device) fails at
// once without waiting for a writer. reason, when given, gets the system's
// message on failure.
ReadResult ReadWholeFile(const std::string& path, std::string& bytes, std::string* reason = nullptr);

enum class WriteResult {
    Ok,
    CreateFailed, // the temporary file could not be made, or not put in place
    WriteFailed, // it could not be written completely
};

// Replaces the file's contents with bytes, making its folder when missing. A
// target that is a symbolic link stays a link: the file it points to gets
// the new contents. Anything but a file of that name is left alone.
WriteResult WriteWholeFile(const std::string& path, const FilePieces& pieces, std::string* reason = nullptr);
inline WriteResult WriteWholeFile(const std::string& path, const std::string& bytes, std::string* reason = nullptr)
{
    return WriteWholeFile(path, FilePieces { bytes }, reason);
}

enum class AppendResult {
    Ok,
    Changed, // missing, not of the expected size or not writable in place: nothing written
    Failed, // the write failed; what it wrote is undone
};

// Adds bytes to the end of an existing file and flushes them to the disk, but
// only while the file is exactly expectedSize bytes long.
AppendResult AppendToFile(
    const std::string& path, std::uint64_t expectedSize, const FilePieces& pieces, std::string* reason = nullptr);
inline AppendResult AppendToFile(
    const std::string& path, std::uint64_t expectedSize, const std::string& bytes, std::string* reason = nullptr)
{
    return AppendToFile(path, expectedSize, FilePieces { bytes }, reason);
}

// Gives the file a second name, aside, that keeps its present contents
// whatever later writes do to path. Never replaces an existing file of the
// name aside.
bool KeepFileAside(const std::string& path, const std::string& aside, std::string* reason = nullptr);

// A write that did its job but could not take one of its steps that keep
// the file safe: flushing the folder, which makes a new name last through a
// power cut, or taking away what others could read of a file. The write
// still counts as done, and what went wrong goes to the notice, by default
// the standard error. It may be called from any thread that writes.
using FileNotice = std::function<void(const std::string& what)>;
// Sends the notices to notice (nothing when empty); returns where they went.
FileNotice SetFileNotice(FileNotice notice);

// Removes what writes of path that never finished (a crash, a kill) left
// behind: the temporary files beside it, and beside the file it links to,
// named exactly as a write names them. Only regular files go, by their own
// name, never through a link; returns how many went. Call it only while no
// other write of path can be under way.
int RemoveLeftoverTemporaries(const std::string& path);

// Whether a regular file of that name exists (a link to one counts).
bool IsRegularFile(const std::string& path);

// A file's identity, size and time of its last write: while they stay the
// same, nobody has replaced or written the file.
struct FileStamp {
    std::uint64_t volume = 0;
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::int64_t written = 0;
    friend bool operator==(const FileStamp& a, const FileStamp& b)
    {
        return a.volume == b.volume && a.id == b.id && a.size == b.size && a.written == b.written;
    }
};

// The stamp of the file a name leads to (through links); false, with an
// all-zero stamp that no file has, when there is no regular file of that
// name.
bool StampFile(const std::string& path, FileStamp& stamp);

} // namespace morunata
