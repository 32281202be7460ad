// A helper program of the Wine tests, a peer that lives in the same Wine
// session as morunata.exe:
//   chain_probe viewer LOG   joins the clipboard viewer chain and logs every
//                            notice it gets ("draw", "change"), passing them on
//   chain_probe hotkey MODS VK LOG
//                            holds a system-wide hot key ("registered 1|0")
//   chain_probe paste LOG    pastes once (waiting up to a second for a busy
//                            clipboard): logs the CF_TEXT bytes in hex
//                            ("text 616263..."; "none" when there is no text)
//   chain_probe paste-unicode LOG
//                            pastes once: logs the CF_UNICODETEXT text as
//                            UTF-8 in hex (as a Unicode program such as
//                            notepad pastes)
//   chain_probe copy-unicode HEX LOG
//                            copies the UTF-8 text HEX as CF_UNICODETEXT
//   chain_probe notepad-text LOG
//                            logs the text of notepad's edit box as UTF-8
//                            in hex ("text ...")
//   chain_probe busy LOG     keeps the clipboard open 40 ms of every 60, as a
//                            busy neighbour does, until LOG.stop appears
//   chain_probe copy-and-hold HEX MS LOG
//                            copies as copy-unicode does ("copied"), then
//                            keeps the clipboard open MS ms ("free"), as a
//                            slow clipboard tool does after each change
//   chain_probe paste-and-hold MS LOG
//                            pastes as paste-unicode does ("text ..."),
//                            keeping the clipboard open MS ms more ("free")
//   chain_probe status-text LOG
//                            logs the text of morunata's status line as
//                            UTF-8 in hex ("text ...")
//   chain_probe box-text LOG logs the text of morunata's error box as UTF-8
//                            in hex ("text ..."; "none" without a box)
//   chain_probe lbtext INDEX LOG
//                            asks morunata's list for a row with LB_GETTEXTLEN
//                            and LB_GETTEXT, as an inspection tool does:
//                            logs "len N text N"
// The first two leave when the file LOG.stop appears (or after two minutes), leaving
// the chain as a viewer should.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <windows.h>

namespace {

std::string gLog;
HWND gNext = nullptr;
bool gJoined = false;
UINT_PTR gTicks = 0;

void Log(const std::string& line)
{
    if (FILE* f = std::fopen(gLog.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

LRESULT CALLBACK ProbeProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_DRAWCLIPBOARD:
        Log("draw");
        if (gNext)
            SendMessageW(gNext, msg, wParam, lParam);
        return 0;
    case WM_CHANGECBCHAIN:
        Log("change");
        if (reinterpret_cast<HWND>(wParam) == gNext)
            gNext = reinterpret_cast<HWND>(lParam);
        else if (gNext)
            SendMessageW(gNext, msg, wParam, lParam);
        return 0;
    case WM_TIMER: {
        ++gTicks;
        DWORD attr = GetFileAttributesA((gLog + ".stop").c_str());
        if (attr != INVALID_FILE_ATTRIBUTES || gTicks > 1200)
            DestroyWindow(wnd);
        return 0;
    }
    case WM_DESTROY:
        if (gJoined)
            ChangeClipboardChain(wnd, gNext);
        Log("left");
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

std::string Hex(const char* bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

std::wstring Wide(const std::string& utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring& wide)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Opening the clipboard, tried for a second as a patient program would.
bool Open(HWND wnd)
{
    for (int i = 0; i < 50; ++i) {
        if (OpenClipboard(wnd))
            return true;
        Sleep(20);
    }
    return false;
}

int PasteUnicode(HWND wnd, DWORD holdMs = 0)
{
    if (!Open(wnd)) {
        Log("none");
        return 1;
    }
    std::string line = "none";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            std::string text = Utf8(std::wstring(p, wcsnlen(p, GlobalSize(data) / sizeof(wchar_t))));
            line = "text " + Hex(text.data(), text.size());
            GlobalUnlock(data);
        }
    }
    if (holdMs) {
        Log(line);
        Sleep(holdMs);
        CloseClipboard();
        Log("free");
        return 0;
    }
    CloseClipboard();
    Log(line);
    return 0;
}

int CopyUnicode(HWND wnd, const std::string& hex, DWORD holdMs = 0)
{
    std::wstring text = Wide(Unhex(hex));
    if (!Open(wnd))
        return 1;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    // Opened again at once: every other program hears of the change only
    // after this.
    bool held = holdMs && OpenClipboard(wnd);
    Log("copied");
    if (held) {
        Sleep(holdMs);
        CloseClipboard();
        Log("free");
    }
    return 0;
}

int StatusText()
{
    HWND main = FindWindowW(L"MorunataMainWindow", nullptr);
    HWND status = main ? GetDlgItem(main, 302) : nullptr;
    if (!status) {
        Log("none");
        return 1;
    }
    wchar_t buffer[256] = {};
    SendMessageW(status, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
    std::string utf8 = Utf8(buffer);
    Log("text " + Hex(utf8.data(), utf8.size()));
    return 0;
}

int NotepadText()
{
    HWND notepad = FindWindowW(L"Notepad", nullptr);
    HWND edit = notepad ? FindWindowExW(notepad, nullptr, L"Edit", nullptr) : nullptr;
    if (!edit) {
        Log("none");
        return 1;
    }
    // GetWindowText does not ask a window of another program; WM_GETTEXT does.
    auto length = static_cast<std::size_t>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(edit, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()))));
    std::string utf8 = Utf8(text);
    Log("text " + Hex(utf8.data(), utf8.size()));
    return 0;
}

int Busy(HWND wnd)
{
    Log("busy");
    for (int i = 0; i < 2000; ++i) {
        if (GetFileAttributesA((gLog + ".stop").c_str()) != INVALID_FILE_ATTRIBUTES)
            break;
        if (OpenClipboard(wnd)) {
            Sleep(40);
            CloseClipboard();
        }
        Sleep(20);
    }
    Log("left");
    return 0;
}

int BoxText()
{
    // The message box: a dialog captioned with the title, its text in the
    // static control of id 0xFFFF.
    HWND box = FindWindowW(L"#32770", L"\x30E2\x30EB\x30CA\x30BF");
    HWND text = box ? GetDlgItem(box, 0xFFFF) : nullptr;
    if (!text) {
        Log("none");
        return 1;
    }
    wchar_t buffer[4096] = {};
    SendMessageW(text, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
    std::string utf8 = Utf8(buffer);
    Log("text " + Hex(utf8.data(), utf8.size()));
    return 0;
}

int ListText(int index)
{
    HWND main = FindWindowW(L"MorunataMainWindow", nullptr);
    HWND list = main ? GetDlgItem(main, 301) : nullptr;
    if (!list) {
        Log("nolist");
        return 1;
    }
    // Sized by the answer to LB_GETTEXTLEN, as the message requires, and
    // far larger than a pointer.
    LRESULT len = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    std::wstring buffer(65536, L'\0');
    LRESULT got = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    Log("len " + std::to_string(len) + " text " + std::to_string(got));
    return 0;
}

int Paste(HWND wnd)
{
    if (!Open(wnd)) {
        Log("none");
        return 1;
    }
    std::string line = "none";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (auto* p = static_cast<const char*>(GlobalLock(data))) {
            line = "text " + Hex(p, strnlen(p, GlobalSize(data)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    Log(line);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::string mode = argv[1];
    gLog = argv[argc - 1];
    WNDCLASSW wc {};
    wc.lpfnWndProc = ProbeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ChainProbe";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(
        WS_EX_TOOLWINDOW, L"ChainProbe", L"chain_probe", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    if (mode == "viewer") {
        gNext = SetClipboardViewer(wnd);
        gJoined = true;
        Log("joined");
    } else if (mode == "paste") {
        return Paste(wnd);
    } else if (mode == "paste-unicode") {
        return PasteUnicode(wnd);
    } else if (mode == "copy-unicode" && argc == 4) {
        return CopyUnicode(wnd, argv[2]);
    } else if (mode == "copy-and-hold" && argc == 5) {
        return CopyUnicode(wnd, argv[2], static_cast<DWORD>(std::atoi(argv[3])));
    } else if (mode == "paste-and-hold" && argc == 4) {
        return PasteUnicode(wnd, static_cast<DWORD>(std::atoi(argv[2])));
    } else if (mode == "status-text") {
        return StatusText();
    } else if (mode == "busy") {
        return Busy(wnd);
    } else if (mode == "box-text") {
        return BoxText();
    } else if (mode == "notepad-text") {
        return NotepadText();
    } else if (mode == "lbtext" && argc == 4) {
        return ListText(std::atoi(argv[2]));
    } else if (mode == "hotkey" && argc == 5) {
        BOOL ok = RegisterHotKey(wnd, 1, static_cast<UINT>(std::atoi(argv[2])), static_cast<UINT>(std::atoi(argv[3])));
        Log(ok ? "registered 1" : "registered 0");
    } else {
        return 2;
    }
    SetTimer(wnd, 1, 100, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
