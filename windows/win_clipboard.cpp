#include "win_clipboard.h"

#include "app/error.h"
#include "win_text.h"

#include <cstring>

namespace morunata::win {

std::string SysErrorMessage(DWORD code)
{
    wchar_t* buffer = nullptr;
    DWORD n
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", n);
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return WideToUtf8(text);
}

UINT ExcludeFromMonitorFormat()
{
    static const UINT f = RegisterClipboardFormatA("ExcludeClipboardContentFromMonitorProcessing");
    return f;
}
UINT CanIncludeInHistoryFormat()
{
    static const UINT f = RegisterClipboardFormatA("CanIncludeInClipboardHistory");
    return f;
}
UINT CanUploadToCloudFormat()
{
    static const UINT f = RegisterClipboardFormatA("CanUploadToCloudClipboard");
    return f;
}
UINT ViewerIgnoreFormat()
{
    static const UINT f = RegisterClipboardFormatA("Clipboard Viewer Ignore");
    return f;
}

// ---------------------------------------------------------------- viewer

TWinClipWatcher::TWinClipWatcher(TNotifyProc onChange)
{
    FBusy = true;
    FHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
    FNextViewer = kNotJoined;
    FOnChange = std::move(onChange);
    try {
        JoinChain();
    } catch (...) {
        // The half-built watcher is taken down as its destructor would.
        LeaveChain();
        DeallocateHWnd(FHandle);
        throw;
    }
    FBusy = false;
}

TWinClipWatcher::~TWinClipWatcher()
{
    LeaveChain();
    DeallocateHWnd(FHandle);
}

void TWinClipWatcher::JoinChain()
{
    if (FNextViewer != kNotJoined)
        return;
    // A code left over from an earlier call must not be taken for a failure.
    SetLastError(0);
    FNextViewer = SetClipboardViewer(FHandle);
    DWORD code = GetLastError();
    if (FNextViewer == nullptr && code != 0)
        throw Error(SysErrorMessage(code));
}

void TWinClipWatcher::LeaveChain()
{
    if (FNextViewer == kNotJoined)
        return;
    ChangeClipboardChain(FHandle, FNextViewer);
    FNextViewer = kNotJoined;
}

void TWinClipWatcher::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_DRAWCLIPBOARD:
        // A notice that arrives inside the callback comes while the callback
        // reads the clipboard, which it holds open: no other program can
        // change it then, so it is no new change and reaches only the next
        // viewer. WORKAROUND: Wine notifies the viewers when the owner
        // renders a delayed format for our read (its X11 bridge does, for
        // every text copied in an X11 program); the read would be repeated
        // and the text recorded twice.
        if (!FBusy && !FInCallback) {
            FInCallback = true;
            try {
                FOnChange();
            } catch (...) {
                FInCallback = false;
                throw;
            }
            FInCallback = false;
        }
        if (FNextViewer != kNotJoined)
            SendMessageW(FNextViewer, WM_DRAWCLIPBOARD, 0, 0);
        break;
    case WM_CHANGECBCHAIN:
        if (reinterpret_cast<HWND>(m.WParam) == FNextViewer)
            FNextViewer = reinterpret_cast<HWND>(m.LParam);
        if (FNextViewer != kNotJoined)
            SendMessageW(FNextViewer, WM_CHANGECBCHAIN, m.WParam, m.LParam);
        break;
    default:
        m.Result = DefWindowProcW(FHandle, m.Msg, m.WParam, m.LParam);
    }
}

// ---------------------------------------------------------------- paste server

namespace {

const UINT_PTR kReofferTimer = 1;

// Moves bytes into a movable global block and hands it to the clipboard.
bool PlaceBytes(UINT format, const void* bytes, std::size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return false;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(p, bytes, size);
    GlobalUnlock(block);
    if (!SetClipboardData(format, block)) {
        GlobalFree(block); // still ours when the clipboard refused it
        return false;
    }
    return true;
}

void PlaceMarkers()
{
    const DWORD no = 0;
    PlaceBytes(ExcludeFromMonitorFormat(), &no, sizeof no);
    PlaceBytes(CanIncludeInHistoryFormat(), &no, sizeof no);
    PlaceBytes(CanUploadToCloudFormat(), &no, sizeof no);
}

} // namespace

bool PlaceText(const std::string& text)
{
    // The text's bytes and one NUL: length + 1 bytes.
    return PlaceBytes(CF_TEXT, text.c_str(), text.size() + 1);
}

TWinPasteWatcher::TWinPasteWatcher(TRenderProc onRender)
    : FOnRender(std::move(onRender))
{
    FHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

TWinPasteWatcher::~TWinPasteWatcher()
{
    DeallocateHWnd(FHandle);
}

void TWinPasteWatcher::OfferText()
{
    // No result is tested: each step is tried whatever the one before gave.
    OpenClipboard(FHandle);
    EmptyClipboard();
    SetClipboardData(CF_TEXT, nullptr);
    // Clipboard history and cloud clipboard would otherwise render, and so
    // consume, an entry at every offer.
    PlaceMarkers();
    CloseClipboard();
}

void TWinPasteWatcher::Render()
{
    // The pasting program holds the clipboard open while it waits for us:
    // the data is placed with SetClipboardData alone.
    std::optional<std::string> text = FOnRender();
    if (text)
        PlaceText(*text);
}

void TWinPasteWatcher::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_RENDERFORMAT:
        // Whatever format is asked for: CF_TEXT is the only delayed one. An
        // error in the callback ends the cycle before the re-offer.
        Render();
        PostMessageW(FHandle, WM_REOFFER, 0, 0);
        break;
    case WM_REOFFER:
        // A timer instead of a 100 ms sleep, so the program stays live while
        // it waits; several requests before the re-offer give one offer.
        SetTimer(FHandle, kReofferTimer, kReofferDelayMs, nullptr);
        break;
    case WM_TIMER:
        if (m.WParam == kReofferTimer) {
            KillTimer(FHandle, kReofferTimer);
            OfferText();
        }
        break;
    default:
        m.Result = DefWindowProcW(FHandle, m.Msg, m.WParam, m.LParam);
    }
}

// ---------------------------------------------------------------- system

// A paste server that tells the clipboard system which window is its own.
class OwnedPasteWatcher : public TWinPasteWatcher {
public:
    OwnedPasteWatcher(WinClipboardSystem& system, TRenderProc onRender)
        : TWinPasteWatcher(std::move(onRender))
        , FSystem(system)
    {
        FSystem.FPasteWindow = Handle();
    }
    ~OwnedPasteWatcher() override
    {
        if (FSystem.FPasteWindow == Handle())
            FSystem.FPasteWindow = nullptr;
    }

private:
    WinClipboardSystem& FSystem;
};

std::unique_ptr<TClipWatcher> WinClipboardSystem::CreateClipWatcher(TNotifyProc onChange)
{
    return std::make_unique<TWinClipWatcher>(std::move(onChange));
}

std::unique_ptr<TPasteWatcher> WinClipboardSystem::CreatePasteWatcher(PasteCallbacks callbacks)
{
    // Every render request is a paste here; onPeek is not needed.
    return std::make_unique<OwnedPasteWatcher>(*this, std::move(callbacks.onRender));
}

bool WinClipboardSystem::HasText()
{
    return IsClipboardFormatAvailable(CF_TEXT) != 0;
}

std::string WinClipboardSystem::AsText()
{
    if (!OpenClipboard(nullptr))
        throw Error("クリップボードを開くことができません");
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (auto* p = static_cast<const char*>(GlobalLock(data))) {
            // Bounded by the block: a block without its NUL is not overrun.
            SIZE_T size = GlobalSize(data);
            text.assign(p, strnlen(p, size));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

bool WinClipboardSystem::HoldsOwnOffer()
{
    return FPasteWindow && GetClipboardOwner() == FPasteWindow;
}

bool WinClipboardSystem::MarkedExcluded()
{
    if (IsClipboardFormatAvailable(ExcludeFromMonitorFormat()) || IsClipboardFormatAvailable(ViewerIgnoreFormat()))
        return true;
    if (!IsClipboardFormatAvailable(CanIncludeInHistoryFormat()))
        return false;
    // "CanIncludeInClipboardHistory" excludes only when it holds 0.
    bool excluded = false;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CanIncludeInHistoryFormat())) {
            if (auto* p = static_cast<const DWORD*>(GlobalLock(data))) {
                excluded = GlobalSize(data) >= sizeof(DWORD) && *p == 0;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    return excluded;
}

} // namespace morunata::win
