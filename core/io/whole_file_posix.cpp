#include "io/file_notice.h"
#include "io/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace morunata {

namespace {

constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

std::string Message(int error)
{
    return std::generic_category().message(error);
}

void Note(std::string* reason, int error)
{
    if (reason)
        *reason = Message(error);
}

class Fd {
public:
    explicit Fd(int fd)
        : FFd(fd)
    {
    }
    ~Fd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return FFd; }
    // Closes now, to see the error a late write reports.
    bool Close()
    {
        const int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the folder and its missing parents, each private to the user.
void MakeFolders(const std::string& folder)
{
    struct stat st;
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0)
        return;
    const std::string parent = FolderOf(folder);
    if (parent != folder)
        MakeFolders(parent);
    ::mkdir(folder.c_str(), kPrivateFolder); // a failure shows when the file is created
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0) {
            errno = EIO;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool WriteAll(int fd, const FilePieces& pieces)
{
    for (std::string_view piece : pieces)
        if (!WriteAll(fd, piece.data(), piece.size()))
            return false;
    return true;
}

// Makes a rename or a new name in the folder durable. Some file systems
// cannot flush a folder (EINVAL): their names are as durable as they get.
void SyncFolder(const std::string& folder)
{
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0 && (::fsync(dir.get()) == 0 || errno == EINVAL))
        return;
    NoteFileTrouble("cannot flush the folder " + folder + " to the disk: " + Message(errno));
}

// Takes away what group and others may do with a file of an earlier version.
template <typename ChangeMode> void MakePrivate(const std::string& path, mode_t mode, ChangeMode change)
{
    if ((mode & 07777) != (mode & kPrivateFile) && change(mode & kPrivateFile) != 0)
        NoteFileTrouble("cannot make " + path + " private to its user: " + Message(errno));
}

// The file a chain of symbolic links ends at (path itself when it is none),
// also when that file does not exist yet.
std::string FinalTarget(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), &target[0], target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size())
            return path;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return path;
}

// A new, empty file beside target that nobody else can have made or linked:
// a random name, created exclusively, never through a link.
int CreateTemporary(const std::string& target, std::string& temporary)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        temporary = target + suffix;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Whether name is one CreateTemporary gives beside a file named base: base,
// a dot, eight lowercase hex digits, ".tmp".
bool IsTemporaryName(const std::string& name, const std::string& base)
{
    const std::size_t digitsAt = base.size() + 1;
    const std::size_t endAt = digitsAt + 8;
    if (name.size() != endAt + 4 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.'
        || name.compare(endAt, std::string::npos, ".tmp") != 0)
        return false;
    for (std::size_t i = digitsAt; i < endAt; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    return true;
}

int RemoveTemporariesBeside(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* folder = ::opendir(FolderOf(target).c_str());
    if (!folder)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat st;
        // Unlinking a name never follows it; the check keeps links,
        // folders and anything else that is not a file of ours.
        if (IsTemporaryName(name, base) && ::fstatat(::dirfd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(st.st_mode) && ::unlinkat(::dirfd(folder), name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(folder);
    return removed;
}

} // namespace

int RemoveLeftoverTemporaries(const std::string& path)
{
    const std::string target = FinalTarget(path);
    int removed = RemoveTemporariesBeside(path);
    if (target != path)
        removed += RemoveTemporariesBeside(target);
    return removed;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool StampFile(const std::string& path, FileStamp& stamp)
{
    stamp = {};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.volume = static_cast<std::uint64_t>(st.st_dev);
    stamp.id = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.written = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

FileReader::~FileReader()
{
    if (FHandle >= 0)
        ::close(static_cast<int>(FHandle));
}

ReadResult FileReader::Open(const std::string& path, std::string* reason)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer for ever.
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        Note(reason, errno);
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat st;
    if (::fstat(file.get(), &st) != 0) {
        Note(reason, errno);
        return ReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        Note(reason, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return ReadResult::Failed;
    }
    if (FHandle >= 0)
        ::close(static_cast<int>(FHandle));
    FHandle = ::dup(file.get());
    if (FHandle < 0) {
        Note(reason, errno);
        return ReadResult::Failed;
    }
    return ReadResult::Ok;
}

std::ptrdiff_t FileReader::Read(char* data, std::size_t size, std::string* reason)
{
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(FHandle), data, size);
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            Note(reason, errno);
            return -1;
        }
    }
}

WriteResult WriteWholeFile(const std::string& path, const FilePieces& pieces, std::string* reason)
{
    const std::string target = FinalTarget(path);
    const std::string folder = FolderOf(target);
    MakeFolders(folder);

    // Only a file is replaced; a stricter mode of its own is kept, but a file
    // its user could not read (a history kept aside for it) is not copied:
    // the new one is private and whole again.
    mode_t mode = kPrivateFile;
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            Note(reason, S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
            return WriteResult::CreateFailed;
        }
        mode = (st.st_mode & S_IRUSR) ? (st.st_mode & kPrivateFile) : kPrivateFile;
    }

    std::string temporary;
    Fd file(CreateTemporary(target, temporary));
    if (file.get() < 0) {
        Note(reason, errno);
        return WriteResult::CreateFailed;
    }
    const bool written = WriteAll(file.get(), pieces) && ::fchmod(file.get(), mode) == 0 && ::fsync(file.get()) == 0;
    const int writeError = errno;
    if (!file.Close() || !written) {
        Note(reason, written ? errno : writeError);
        ::unlink(temporary.c_str());
        return WriteResult::WriteFailed;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        Note(reason, errno);
        ::unlink(temporary.c_str());
        return WriteResult::CreateFailed;
    }
    SyncFolder(folder);
    return WriteResult::Ok;
}

AppendResult AppendToFile(
    const std::string& path, std::uint64_t expectedSize, const FilePieces& pieces, std::string* reason)
{
    if (!IsRegularFile(path)) {
        Note(reason, ENOENT);
        return AppendResult::Changed;
    }
    Fd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        Note(reason, errno);
        // A mode without the right to write refuses an append but not the
        // whole write, which replaces the file.
        return errno == ENOENT || errno == EACCES ? AppendResult::Changed : AppendResult::Failed;
    }
    struct stat st;
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)
        || static_cast<std::uint64_t>(st.st_size) != expectedSize) {
        Note(reason, ESTALE);
        return AppendResult::Changed;
    }
    // A file of an earlier version may still be readable by others.
    MakePrivate(path, st.st_mode, [&](mode_t mode) { return ::fchmod(file.get(), mode); });
    if (!WriteAll(file.get(), pieces) || ::fdatasync(file.get()) != 0) {
        Note(reason, errno);
        // Half an entry would join the next one when read.
        if (::ftruncate(file.get(), st.st_size) == 0)
            ::fdatasync(file.get());
        else
            NoteFileTrouble("cannot take back what a failed append wrote to " + path + ": " + Message(errno));
        return AppendResult::Failed;
    }
    return AppendResult::Ok;
}

bool KeepFileAside(const std::string& path, const std::string& aside, std::string* reason)
{
    // A second link keeps the very bytes, needs no room on the disk and no
    // right to read them, and never replaces what is there.
    if (::link(FinalTarget(path).c_str(), aside.c_str()) == 0) {
        // The same file under both names: what others could read of it is
        // taken away, as a save would.
        struct stat st;
        if (::stat(aside.c_str(), &st) == 0)
            MakePrivate(aside, st.st_mode, [&](mode_t mode) { return ::chmod(aside.c_str(), mode); });
        SyncFolder(FolderOf(aside));
        return true;
    }
    if (errno == EEXIST || errno == ENOENT) {
        Note(reason, errno);
        return false;
    }
    // A file system without links: a copy.
    std::string bytes;
    if (ReadWholeFile(path, bytes, reason) != ReadResult::Ok)
        return false;
    Fd copy(::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile));
    if (copy.get() < 0) {
        Note(reason, errno);
        return false;
    }
    if (!WriteAll(copy.get(), bytes.data(), bytes.size()) || ::fsync(copy.get()) != 0 || !copy.Close()) {
        Note(reason, errno);
        ::unlink(aside.c_str());
        return false;
    }
    SyncFolder(FolderOf(aside));
    return true;
}

} // namespace morunata
