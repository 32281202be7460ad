// The file system part on Windows, through the wide API: paths are UTF-8
// inside the program and UTF-16 for the system, so a folder of any name
// works. New files take the default ACL of their folder, which for the
// program folder (the exe's) is the user's own or the installer's choice;
// nothing here loosens it.
#include "io/whole_file.h"

#include <cstdint>
#include <cwchar>
#include <memory>
#include <random>
#include <windows.h>

namespace morunata {

namespace {

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) {
        // Not UTF-8 (a path typed in an older settings file): the ANSI code page.
        n = MultiByteToWideChar(CP_ACP, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        std::wstring out(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_ACP, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
        return out;
    }
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    int count = static_cast<int>(wide.size());
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, out.data(), n, nullptr, nullptr);
    return out;
}

void Note(std::string* reason, DWORD code)
{
    if (!reason)
        return;
    wchar_t* buffer = nullptr;
    DWORD n
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", n);
    if (buffer)
        LocalFree(buffer);
    while (
        !text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    *reason = Utf8(text);
}

class File {
public:
    explicit File(HANDLE h)
        : FHandle(h)
    {
    }
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    HANDLE get() const { return FHandle; }
    explicit operator bool() const { return FHandle != INVALID_HANDLE_VALUE; }
    HANDLE Release()
    {
        HANDLE h = FHandle;
        FHandle = INVALID_HANDLE_VALUE;
        return h;
    }
    void Reset(HANDLE h)
    {
        Close();
        FHandle = h;
    }
    bool Close()
    {
        HANDLE h = FHandle;
        FHandle = INVALID_HANDLE_VALUE;
        return h == INVALID_HANDLE_VALUE || CloseHandle(h) != 0;
    }

private:
    HANDLE FHandle;
};

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool WriteAll(HANDLE file, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

bool WriteAll(HANDLE file, const FilePieces& pieces)
{
    for (std::string_view piece : pieces)
        if (!WriteAll(file, piece))
            return false;
    return true;
}

void MakeFolders(const std::wstring& path)
{
    // Each missing folder on the way, from the top; a failure shows when the
    // file is created.
    for (std::size_t i = path.find_first_of(L"\\/", 3); i != std::wstring::npos; i = path.find_first_of(L"\\/", i + 1))
        CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

// A name beside the target that no other save uses at the same time.
std::wstring UniqueTemporary(const std::wstring& target)
{
    static std::mt19937_64 random(std::random_device {}() ^ GetTickCount64() ^ GetCurrentProcessId());
    wchar_t suffix[40];
    std::swprintf(suffix, 40, L".%lu-%016llx.tmp", GetCurrentProcessId(), random());
    return target + suffix;
}

// The file a link points to, so that the link stays a link.
std::wstring FinalPath(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    File file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return path;
    std::wstring out(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(file.get(), out.data(), static_cast<DWORD>(out.size()), 0);
    if (n == 0 || n >= out.size())
        return path;
    out.resize(n);
    return out;
}

// Whether name is one UniqueTemporary gives beside a file named base: base,
// a dot, the process id in decimal, a dash, 16 lowercase hex digits, ".tmp".
bool IsTemporaryName(const std::wstring& name, const std::wstring& base)
{
    const std::wstring end = L".tmp";
    if (name.size() <= base.size() + end.size() || name.compare(0, base.size(), base) != 0
        || name.compare(name.size() - end.size(), end.size(), end) != 0)
        return false;
    const std::wstring middle = name.substr(base.size(), name.size() - base.size() - end.size());
    const std::size_t dash = middle.find(L'-');
    if (middle.front() != L'.' || dash == std::wstring::npos || dash < 2 || dash > 11 || middle.size() != dash + 17)
        return false;
    for (std::size_t i = 1; i < middle.size(); ++i) {
        const wchar_t c = middle[i];
        const bool ok
            = i < dash ? (c >= L'0' && c <= L'9') : i == dash || (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
        if (!ok)
            return false;
    }
    return true;
}

int RemoveTemporariesBeside(const std::wstring& target)
{
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    const std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);
    WIN32_FIND_DATAW found;
    HANDLE search
        = FindFirstFileExW((target + L".*.tmp").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int removed = 0;
    do {
        // Deleting a link deletes the link alone; the check keeps links and
        // folders as well as anything not of ours.
        const DWORD notOurs = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (IsTemporaryName(found.cFileName, base) && !(found.dwFileAttributes & notOurs)
            && DeleteFileW((folder + found.cFileName).c_str()))
            ++removed;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

bool IsFile(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

int RemoveLeftoverTemporaries(const std::string& path)
{
    const std::wstring name = Wide(path);
    const std::wstring target = FinalPath(name);
    int removed = RemoveTemporariesBeside(name);
    if (target != name)
        removed += RemoveTemporariesBeside(target);
    return removed;
}

bool IsRegularFile(const std::string& path)
{
    return IsFile(Wide(path));
}

bool StampFile(const std::string& path, FileStamp& stamp)
{
    stamp = {};
    File file(CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.written = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
    return true;
}

FileReader::~FileReader()
{
    if (FHandle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

ReadResult FileReader::Open(const std::string& path, std::string* reason)
{
    const std::wstring name = Wide(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        Note(reason, code);
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ReadResult::Missing : ReadResult::Failed;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        Note(reason, ERROR_DIRECTORY);
        return ReadResult::Failed;
    }
    File file(
        CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        Note(reason, GetLastError());
        return ReadResult::Failed;
    }
    // Only a file on disk: a pipe or a device would wait for a writer.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        Note(reason, ERROR_INVALID_FUNCTION);
        return ReadResult::Failed;
    }
    if (FHandle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(FHandle));
    FHandle = reinterpret_cast<std::intptr_t>(file.get());
    file.Release();
    return ReadResult::Ok;
}

std::ptrdiff_t FileReader::Read(char* data, std::size_t size, std::string* reason)
{
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(FHandle), data, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)),
            &got, nullptr)) {
        Note(reason, GetLastError());
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

WriteResult WriteWholeFile(const std::string& path, const FilePieces& pieces, std::string* reason)
{
    const std::wstring target = FinalPath(Wide(path));
    // Only a file is replaced; anything else of that name stays as it is.
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Note(reason, ERROR_DIRECTORY);
        return WriteResult::CreateFailed;
    }
    MakeFolders(target);
    // Created exclusively under a name of its own: a planted file or link of
    // that name is never written through.
    std::wstring temporary;
    File file(INVALID_HANDLE_VALUE);
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        temporary = UniqueTemporary(target);
        file.Reset(
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (!file) {
        Note(reason, GetLastError());
        return WriteResult::CreateFailed;
    }
    bool written = WriteAll(file.get(), pieces) && FlushFileBuffers(file.get());
    DWORD code = GetLastError();
    bool closed = file.Close();
    if (!(written && closed)) {
        Note(reason, code ? code : ERROR_WRITE_FAULT);
        DeleteFileW(temporary.c_str());
        return WriteResult::WriteFailed;
    }
    // In one step, on the disk before it returns.
    // An existing file is replaced keeping its own ACL and attributes (a
    // read-only file is refused); a new one is moved in place, on the disk
    // before the call returns. A reader or another save holding the target
    // a moment refuses the step; it is tried again for a while.
    bool moved = false;
    for (int attempt = 0; attempt < 100 && !moved; ++attempt) {
        bool exists = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
        moved = exists ? ReplaceFileW(
                    target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                       : MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        DWORD error = moved ? 0 : GetLastError();
        if (!moved && error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION
            && error != ERROR_UNABLE_TO_REMOVE_REPLACED && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT
            && error != ERROR_FILE_NOT_FOUND && error != ERROR_ALREADY_EXISTS)
            break;
        if (!moved)
            Sleep(10);
    }
    if (!moved) {
        Note(reason, GetLastError());
        DeleteFileW(temporary.c_str());
        return WriteResult::CreateFailed;
    }
    return WriteResult::Ok;
}

AppendResult AppendToFile(
    const std::string& path, std::uint64_t expectedSize, const FilePieces& pieces, std::string* reason)
{
    const std::wstring name = Wide(path);
    // A read-only file refuses an append but not the whole write, which
    // then reports the refusal; Windows refuses the open below itself, and
    // this says so also where the system lets an administrator write.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        Note(reason, ERROR_ACCESS_DENIED);
        return AppendResult::Changed;
    }
    File file(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) {
        Note(reason, file ? ERROR_INVALID_FUNCTION : GetLastError());
        return AppendResult::Changed;
    }
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(file.get(), &size) || static_cast<std::uint64_t>(size.QuadPart) != expectedSize) {
        Note(reason, ERROR_FILE_NOT_FOUND);
        return AppendResult::Changed;
    }
    // Where the file ends, or the write would go over its start.
    LARGE_INTEGER end {};
    if (!SetFilePointerEx(file.get(), end, nullptr, FILE_END)) {
        Note(reason, GetLastError());
        return AppendResult::Failed;
    }
    if (!WriteAll(file.get(), pieces) || !FlushFileBuffers(file.get())) {
        Note(reason, GetLastError());
        // What was written is undone.
        SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN);
        SetEndOfFile(file.get());
        return AppendResult::Failed;
    }
    return AppendResult::Ok;
}

bool KeepFileAside(const std::string& path, const std::string& aside, std::string* reason)
{
    // Refuses when aside exists.
    if (!CopyFileW(Wide(path).c_str(), Wide(aside).c_str(), TRUE)) {
        Note(reason, GetLastError());
        return false;
    }
    return true;
}

} // namespace morunata
