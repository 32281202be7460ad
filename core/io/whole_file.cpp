#include "io/whole_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace morunata {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void MakeParentFolder(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec); // a failure shows when the file is created
}

bool IsFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

// Puts the complete temporary file in place of the target. POSIX rename
// replaces the target in one step; the Windows C runtime refuses when the
// target exists, so there the old file is moved aside first and removed only
// once the new one is in place, or moved back when that fails.
bool PutInPlace(const std::string& temporary, const std::string& target)
{
    if (std::rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    // Only a file is replaced; anything else of that name stays as it is.
    if (!IsFile(target))
        return false;
    const std::string aside = target + ".old";
    std::remove(aside.c_str());
    if (std::rename(target.c_str(), aside.c_str()) != 0)
        return false;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::rename(aside.c_str(), target.c_str());
        return false;
    }
    std::remove(aside.c_str());
    return true;
}

} // namespace

ReadResult ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;

    // One allocation of the file's size (and a byte more, so that the end of
    // the file shows without growing), then more only if the file grew.
    // (ftell is no help here: a folder opens on POSIX and reports a huge size.)
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), ec);
    bytes.resize(!ec && size > 0 ? static_cast<std::size_t>(size) + 1 : 4096);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const std::size_t got = std::fread(&bytes[used], 1, bytes.size() - used, file.get());
        if (got == 0)
            break;
        used += got;
    }
    if (std::ferror(file.get())) {
        bytes.clear();
        return ReadResult::Failed;
    }
    bytes.resize(used);
    return ReadResult::Ok;
}

std::string TemporaryFileFor(const std::string& path)
{
    return path + ".tmp";
}

WriteResult WriteWholeFile(const std::string& path, const std::string& bytes)
{
    MakeParentFolder(path);
    const std::string temporary = TemporaryFileFor(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return WriteResult::CreateFailed;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!(written && flushed && closed)) {
        std::remove(temporary.c_str());
        return WriteResult::WriteFailed;
    }
    if (!PutInPlace(temporary, path)) {
        std::remove(temporary.c_str());
        return WriteResult::CreateFailed;
    }
    return WriteResult::Ok;
}

} // namespace morunata
