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
using File = std::unique_ptr<std::FILE, FileCloser>;

void Note(std::string* reason, int error)
{
    if (reason)
        *reason = std::generic_category().message(error);
}

void MakeParentFolder(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec); // a failure shows when the file is created
}

std::uintmax_t SizeOf(const std::string& path, std::error_code& ec)
{
    return std::filesystem::file_size(std::filesystem::path(path), ec);
}

// Puts the complete temporary file in place of the target. The C runtime
// refuses to rename onto an existing file, so the old file is moved aside
// first and removed only once the new one is in place, or moved back when
// that fails.
bool PutInPlace(const std::string& temporary, const std::string& target)
{
    if (std::rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    // Only a file is replaced; anything else of that name stays as it is.
    if (!IsRegularFile(target))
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

bool IsRegularFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

ReadResult ReadWholeFile(const std::string& path, std::string& bytes, std::string* reason)
{
    bytes.clear();
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(path), ec)) {
        Note(reason, ENOENT);
        return ec ? ReadResult::Failed : ReadResult::Missing;
    }
    if (!IsRegularFile(path)) {
        Note(reason, EISDIR);
        return ReadResult::Failed;
    }
    errno = 0;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        Note(reason, errno);
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    // One allocation of the file's size (and a byte more, so that the end of
    // the file shows without growing), then more only if the file grew.
    const std::uintmax_t size = SizeOf(path, ec);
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
        Note(reason, errno);
        bytes.clear();
        return ReadResult::Failed;
    }
    bytes.resize(used);
    return ReadResult::Ok;
}

WriteResult WriteWholeFile(const std::string& path, const std::string& bytes, std::string* reason)
{
    MakeParentFolder(path);
    const std::string temporary = path + ".tmp";
    errno = 0;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        Note(reason, errno);
        return WriteResult::CreateFailed;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool flushed = std::fflush(file) == 0;
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!(written && flushed && closed)) {
        Note(reason, error ? error : EIO);
        std::remove(temporary.c_str());
        return WriteResult::WriteFailed;
    }
    if (!PutInPlace(temporary, path)) {
        Note(reason, errno ? errno : EACCES);
        std::remove(temporary.c_str());
        return WriteResult::CreateFailed;
    }
    return WriteResult::Ok;
}

AppendResult AppendToFile(
    const std::string& path, std::uint64_t expectedSize, const std::string& bytes, std::string* reason)
{
    std::error_code ec;
    if (!IsRegularFile(path) || SizeOf(path, ec) != expectedSize || ec) {
        Note(reason, ENOENT);
        return AppendResult::Changed;
    }
    errno = 0;
    File file(std::fopen(path.c_str(), "ab"));
    if (!file) {
        Note(reason, errno);
        return AppendResult::Failed;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (!written || std::fflush(file.get()) != 0) {
        Note(reason, errno ? errno : EIO);
        file.reset();
        std::filesystem::resize_file(std::filesystem::path(path), expectedSize, ec);
        return AppendResult::Failed;
    }
    return AppendResult::Ok;
}

bool KeepFileAside(const std::string& path, const std::string& aside, std::string* reason)
{
    std::error_code ec;
    // Refuses when aside exists.
    if (!std::filesystem::copy_file(std::filesystem::path(path), std::filesystem::path(aside), ec)) {
        Note(reason, ec ? ec.value() : EEXIST);
        if (reason && ec)
            *reason = ec.message();
        return false;
    }
    return true;
}

} // namespace morunata
