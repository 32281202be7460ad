/*
 * Tells whether another program already runs on the same folder and finds its main window. The
 * folder's text is reduced to a 64-bit hash, which names the mutex and, split in two, marks the
 * window. The constructor settles First; the first program then calls MarkWindow, and a later one
 * searches the top-level windows for that mark.
 */
#include "one_program.h"

#include "win_text.h"

#include <cstdio>
#include <cwctype>

namespace morunata::win {

namespace {

const wchar_t kWindowClass[] = L"MorunataMainWindow";
// The folder's hash in two 32-bit halves, which 32- and 64-bit programs read alike.
const wchar_t kFolderLow[] = L"MorunataProgramFolderLow";
const wchar_t kFolderHigh[] = L"MorunataProgramFolderHigh";

// The cut to 32 bits comes before the widening, so the upper half of a 64-bit handle is zero:
// 0x1122334455667788 gives 0x55667788 for shift 0 and 0x11223344 for shift 32.
HANDLE Half(unsigned long long hash, int shift)
{
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(static_cast<DWORD>(hash >> shift)));
}

// FNV-1a over the folder's UTF-16 text, upper-cased as the file system
// compares names.
unsigned long long FolderHash(const std::string& folder)
{
    // Spellings of one folder must meet in one hash: "c:/apps/" loses its last slash, becomes
    // "C:/APPS" and is hashed as "C:\APPS", just like "C:\Apps".
    std::wstring wide = MessageToWide(folder);
    while (!wide.empty() && (wide.back() == L'\\' || wide.back() == L'/'))
        wide.pop_back();
    if (!wide.empty())
        CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    unsigned long long hash = 14695981039346656037ull;
    for (wchar_t c : wide) {
        hash ^= static_cast<unsigned long long>(c == L'/' ? L'\\' : c);
        hash *= 1099511628211ull;
    }
    return hash;
}

struct Search {
    unsigned long long hash;
    HWND found = nullptr;
};

// Returning FALSE ends the enumeration at the first match; TRUE goes on to the next window.
BOOL CALLBACK Visit(HWND wnd, LPARAM param)
{
    auto& search = *reinterpret_cast<Search*>(param);
    wchar_t cls[64] = {};
    GetClassNameW(wnd, cls, 64);
    if (std::wcscmp(cls, kWindowClass) != 0)
        return TRUE;
    if (GetPropW(wnd, kFolderLow) == Half(search.hash, 0) && GetPropW(wnd, kFolderHigh) == Half(search.hash, 32)) {
        search.found = wnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

std::wstring TOneProgram::MutexName(const std::string& folder)
{
    // The name takes 15 characters, 16 hex digits and the terminator, 32 in all.
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\morunata-%016llx", FolderHash(folder));
    return name;
}

TOneProgram::TOneProgram(const std::string& folder)
{
    std::wstring name = MutexName(folder);
    FHash = FolderHash(folder);
    // The mutex is never owned; that its name exists is what counts. GetLastError must be read
    // before another call can change it.
    FMutex.reset(CreateMutexW(nullptr, FALSE, name.c_str()));
    // Without a mutex there is no telling; the program runs.
    FFirst = !FMutex || GetLastError() != ERROR_ALREADY_EXISTS;
}

void TOneProgram::MarkWindow(HWND window) const
{
    SetPropW(window, kFolderLow, Half(FHash, 0));
    SetPropW(window, kFolderHigh, Half(FHash, 32));
}

HWND TOneProgram::FindFirst() const
{
    Search search { FHash };
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Looks at least once, even for a wait of 0, then every 50 ms. The unsigned difference survives
// the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32 ms.
HWND TOneProgram::WaitForFirst(DWORD waitMs) const
{
    // The first program may still be making its window.
    DWORD start = GetTickCount();
    HWND first = FindFirst();
    while (!first && GetTickCount() - start < waitMs) {
        Sleep(50);
        first = FindFirst();
    }
    return first;
}

bool TOneProgram::RaiseFirst(DWORD waitMs) const
{
    HWND first = WaitForFirst(waitMs);
    if (!first)
        return false;
    // SW_RESTORE only for a minimized window, as it would also shrink a maximized one.
    ShowWindow(first, IsIconic(first) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(first);
    return true;
}

} // namespace morunata::win
