/*
 * Switches the program's start at login on and off through a per-user registry value, and answers
 * the "autostart" command line. RunAutostartCommand checks the words, lets WriteAutostart make a
 * change if one was asked for, and then reads the value back, so the reported state is what the
 * registry holds. Registry failures travel as Error up to that function, which turns them into a
 * message and exit code 1.
 */
#include "autostart.h"

#include "app/error.h"
#include "win_clipboard.h"
#include "win_text.h"

#include <shellapi.h>
#include <vector>
#include <windows.h>

namespace morunata::win {

namespace {

const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const kValueName = L"morunata";

// The registry functions return their error code instead of setting the last error, so the message
// is made from the status itself.
void ThrowIfFailed(LSTATUS status)
{
    if (status != ERROR_SUCCESS)
        throw Error(SysErrorMessage(static_cast<DWORD>(status)));
}

// Where this exe reports: the standard handle its starter gave it (a pipe or
// a file), else the console of the program that started it. A GUI exe run
// from cmd.exe has neither until it attaches to that console.
HANDLE ReportHandle(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN)
        return handle;
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return nullptr; // ERROR_ACCESS_DENIED: attached already
    // CONOUT$ opens the attached console's screen directly, whatever the standard handles hold.
    handle
        = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// One line of the report. Started with no console and no handles (from a
// shortcut), the line is shown in a message box.
void Report(DWORD which, const std::wstring& line)
{
    HANDLE handle = ReportHandle(which);
    DWORD mode = 0;
    DWORD written = 0;
    if (handle == nullptr) {
        MessageBoxW(nullptr, line.c_str(), L"morunata",
            MB_OK | (which == STD_ERROR_HANDLE ? MB_ICONERROR : MB_ICONINFORMATION));
    } else if (GetConsoleMode(handle, &mode)) {
        // GetConsoleMode succeeds only on a console, which takes UTF-16 text as it is. A pipe or
        // file gets UTF-8 bytes instead.
        std::wstring text = line + L"\r\n";
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        std::string text = WideToUtf8(line) + "\r\n";
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

std::wstring StateLine()
{
    std::optional<std::wstring> value = ReadAutostart();
    return value ? L"autostart: on (" + *value + L")" : L"autostart: off";
}

} // namespace

std::wstring AutostartValueForThisExe()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            throw Error(SysErrorMessage(GetLastError()));
        // A path that does not fit is cut and the buffer size returned, so only a smaller count
        // means a whole path; otherwise the buffer doubles, from 260 to 520 and so on. The quotes
        // keep a path with spaces together as one word.
        if (n < path.size())
            return L"\"" + std::wstring(path.data(), n) + L"\"";
        path.resize(path.size() * 2);
    }
}

std::optional<std::wstring> ReadAutostart()
{
    // Other programs may have written it as REG_EXPAND_SZ: shown as written.
    const DWORD kinds = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    std::vector<wchar_t> value(MAX_PATH);
    for (;;) {
        DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, kinds, nullptr, value.data(), &bytes);
        // Reported for a missing key as well as a missing value; both mean off.
        if (status == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        if (status == ERROR_MORE_DATA) {
            // The size comes back in bytes: 600 bytes make 300 characters, plus one to spare. The
            // read is repeated because the value may have changed in between.
            value.resize(bytes / sizeof(wchar_t) + 1);
            continue;
        }
        ThrowIfFailed(status);
        return std::wstring(value.data());
    }
}

void WriteAutostart(bool on)
{
    HKEY key = nullptr;
    if (on) {
        // Built before the key is opened, so that an exception here leaves no open handle.
        std::wstring value = AutostartValueForThisExe();
        ThrowIfFailed(
            RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
        // The stored size counts bytes and includes the terminating null.
        LSTATUS status = RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        // Closed before the status is checked, because ThrowIfFailed may leave the function.
        RegCloseKey(key);
        ThrowIfFailed(status);
        return;
    }
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return;
    ThrowIfFailed(status);
    status = RegDeleteValueW(key, kValueName);
    RegCloseKey(key);
    // A value that is already gone counts as success, so switching off twice is no error.
    if (status != ERROR_FILE_NOT_FOUND)
        ThrowIfFailed(status);
}

std::optional<int> RunAutostartCommand(const wchar_t* commandLine)
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(commandLine, &count);
    if (words == nullptr)
        return std::nullopt;
    // The first word is the program's own name. The words are copied because the whole array is
    // freed in one call.
    std::vector<std::wstring> args(words + 1, words + count);
    LocalFree(words);
    if (args.empty() || args[0] != L"autostart")
        return std::nullopt;

    // Stays false for a bare "autostart", which only reports the state. The comparison is exact,
    // so "On" is refused with exit code 2.
    bool change = args.size() == 2 && (args[1] == L"on" || args[1] == L"off");
    if (args.size() > 2 || (args.size() == 2 && !change)) {
        Report(STD_ERROR_HANDLE, L"morunata: autostart takes on or off\r\nUsage: morunata.exe autostart [on|off]");
        return 2;
    }
    try {
        if (change)
            WriteAutostart(args[1] == L"on");
        Report(STD_OUTPUT_HANDLE, StateLine());
        return 0;
    } catch (const Error& e) {
        Report(STD_ERROR_HANDLE, L"morunata: autostart: " + Utf8ToWide(e.what()));
        return 1;
    }
}

} // namespace morunata::win
