// A helper program of the Wine tests, a peer that lives in the same Wine
// session as morunata.exe:
//   chain_probe viewer LOG   joins the clipboard viewer chain and logs every
//                            notice it gets ("draw", "change"), passing them on
//   chain_probe hotkey MODS VK LOG
//                            holds a system-wide hot key ("registered 1|0")
//   chain_probe paste LOG    pastes once: logs the CF_TEXT bytes in hex
//                            ("text 616263..."; "none" when there is no text)
// The first two leave when the file LOG.stop appears (or after two minutes), leaving
// the chain as a viewer should.
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

int Paste(HWND wnd)
{
    if (!OpenClipboard(wnd)) {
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
