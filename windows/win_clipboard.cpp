#include "win_clipboard.h"

#include "error_box.h"
#include "win_handles.h"
#include "win_text.h"

#include <cstring>
#include <cwchar>

namespace morunata::win {

ClipboardBusy::ClipboardBusy()
    : Error("クリップボードを開くことができません")
{
}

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
    static const UINT f = RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing");
    return f;
}
UINT CanIncludeInHistoryFormat()
{
    static const UINT f = RegisterClipboardFormatW(L"CanIncludeInClipboardHistory");
    return f;
}
UINT CanUploadToCloudFormat()
{
    static const UINT f = RegisterClipboardFormatW(L"CanUploadToCloudClipboard");
    return f;
}
UINT ViewerIgnoreFormat()
{
    static const UINT f = RegisterClipboardFormatW(L"Clipboard Viewer Ignore");
    return f;
}

namespace {

const UINT_PTR kRetryTimer = 2;
const UINT_PTR kSessionTimer = 3;

// Moves bytes into a movable global block and hands it to the clipboard.
bool PlaceBytes(UINT format, const void* bytes, std::size_t size)
{
    UniqueGlobal block(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!block)
        return false;
    {
        GlobalLocked locked(block.get());
        if (!locked.data())
            return false;
        std::memcpy(locked.data(), bytes, size);
    }
    if (!SetClipboardData(format, block.get()))
        return false; // still ours when the clipboard refused it: freed here
    block.release(); // the clipboard's now
    return true;
}

void PlaceMarkers()
{
    const DWORD no = 0;
    PlaceBytes(ExcludeFromMonitorFormat(), &no, sizeof no);
    PlaceBytes(CanIncludeInHistoryFormat(), &no, sizeof no);
    PlaceBytes(CanUploadToCloudFormat(), &no, sizeof no);
    PlaceBytes(ViewerIgnoreFormat(), &no, sizeof no);
}

// The text of one format of the open clipboard, bounded by its block, so a
// block without its terminating NUL is not overrun; it ends at its first NUL.
std::optional<std::string> ReadFormat(UINT format)
{
    HANDLE data = GetClipboardData(format);
    if (!data)
        return std::nullopt;
    GlobalLocked locked(data);
    if (!locked.data())
        return std::nullopt;
    if (format == CF_UNICODETEXT) {
        auto* p = static_cast<const wchar_t*>(locked.data());
        return WideToUtf8(std::wstring(p, wcsnlen(p, locked.size() / sizeof(wchar_t))));
    }
    auto* p = static_cast<const char*>(locked.data());
    return WideToUtf8(AnsiToWide(std::string(p, strnlen(p, locked.size()))));
}

} // namespace

bool PlaceText(const std::string& text, UINT format)
{
    std::wstring wide = ClipToWide(text);
    if (format == CF_UNICODETEXT)
        return PlaceBytes(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    std::string ansi = WideToAnsi(wide);
    return PlaceBytes(CF_TEXT, ansi.c_str(), ansi.size() + 1);
}

// ---------------------------------------------------------------- listener

TWinClipWatcher::TWinClipWatcher(TNotifyProc onChange)
    : FHandle(AllocateHWnd([this](TMessage& m) { WndProc(m); }))
    , FOnChange(std::move(onChange))
{
    if (!FHandle)
        throw Error(SysErrorMessage(GetLastError()));
    if (!AddClipboardFormatListener(FHandle)) {
        DWORD code = GetLastError();
        DeallocateHWnd(FHandle);
        throw Error(SysErrorMessage(code));
    }
    FSeenSequence = GetClipboardSequenceNumber();
}

TWinClipWatcher::~TWinClipWatcher()
{
    RemoveClipboardFormatListener(FHandle);
    DeallocateHWnd(FHandle);
}

void TWinClipWatcher::Changed()
{
    KillTimer(FHandle, kRetryTimer);
    // WORKAROUND: Wine's X11 bridge renders a text copied in an X11 program
    // when we read it, and that render is a change of its own; the notice it
    // brings finds the sequence number our read left and is not read again.
    DWORD sequence = GetClipboardSequenceNumber();
    if (sequence != 0 && sequence == FSeenSequence)
        return;
    try {
        FOnChange();
    } catch (const ClipboardBusy&) {
        // Held open by another program (some keep it for seconds after each
        // change): the same change is read once it lets go. A later change
        // is read in its turn, so copies keep their order.
        SetTimer(FHandle, kRetryTimer, kBusyRetryMs, nullptr);
        return;
    }
    FSeenSequence = GetClipboardSequenceNumber();
}

void TWinClipWatcher::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_CLIPBOARDUPDATE:
        Changed();
        break;
    case WM_TIMER:
        if (m.WParam == kRetryTimer)
            Changed();
        break;
    default:
        m.Result = DefWindowProcW(FHandle, m.Msg, m.WParam, m.LParam);
    }
}

// ---------------------------------------------------------------- paste server

TWinPasteServer::TWinPasteServer(TPasteSession& session)
    : FSession(session)
{
    FHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

TWinPasteServer::~TWinPasteServer()
{
    DeallocateHWnd(FHandle);
}

namespace {
const UINT_PTR kWithdrawTimer = 1;
} // namespace

bool TWinPasteServer::Offer(std::uint64_t offer)
{
    ClipboardOpen clipboard(FHandle);
    if (!clipboard.opened())
        return false;
    KillTimer(FHandle, kWithdrawTimer);
    EmptyClipboard();
    FOffer = offer;
    // Both formats by delayed rendering: a paste asking for either (or both)
    // is served, and renders once.
    SetClipboardData(CF_UNICODETEXT, nullptr);
    SetClipboardData(CF_TEXT, nullptr);
    // Clipboard history and cloud clipboard would otherwise render, and so
    // consume, an entry at every offer; viewers that honour the last mark
    // leave the offer alone.
    PlaceMarkers();
    return true;
}

void TWinPasteServer::Withdraw()
{
    FOffer = 0;
    if (!TryWithdraw())
        SetTimer(FHandle, kWithdrawTimer, kWithdrawRetryMs, nullptr);
}

// Whether nothing of ours is left on the clipboard.
bool TWinPasteServer::TryWithdraw()
{
    if (GetClipboardOwner() != FHandle)
        return true;
    ClipboardOpen clipboard(FHandle);
    if (!clipboard.opened())
        return false;
    EmptyClipboard();
    return true;
}

void TWinPasteServer::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_TIMER:
        if (m.WParam == kWithdrawTimer && TryWithdraw())
            KillTimer(FHandle, kWithdrawTimer);
        break;
    case WM_RENDERFORMAT:
        if (m.WParam != CF_UNICODETEXT && m.WParam != CF_TEXT)
            break;
        // The pasting program holds the clipboard open while it waits for
        // us: the data is placed with SetClipboardData alone. An error of
        // the callback ends the cycle; it is shown once the paste is done.
        if (std::optional<std::string> text = FSession.Serve(FOffer, [] { return true; }))
            PlaceText(*text, static_cast<UINT>(m.WParam));
        break;
    default:
        m.Result = DefWindowProcW(FHandle, m.Msg, m.WParam, m.LParam);
    }
}

// ---------------------------------------------------------------- timer

TWinTimer::TWinTimer(TNotifyProc onTimeout)
    : FHandle(AllocateHWnd([this](TMessage& m) { WndProc(m); }))
    , FOnTimeout(std::move(onTimeout))
{
}

TWinTimer::~TWinTimer()
{
    DeallocateHWnd(FHandle);
}

void TWinTimer::Start(int delayMs)
{
    SetTimer(FHandle, kSessionTimer, static_cast<UINT>(delayMs), nullptr);
}

void TWinTimer::Stop()
{
    KillTimer(FHandle, kSessionTimer);
}

std::int64_t TWinTimer::NowMs() const
{
    return static_cast<std::int64_t>(GetTickCount64());
}

void TWinTimer::WndProc(TMessage& m)
{
    if (m.Msg == WM_TIMER && m.WParam == kSessionTimer) {
        KillTimer(FHandle, kSessionTimer);
        FOnTimeout();
        return;
    }
    m.Result = DefWindowProcW(FHandle, m.Msg, m.WParam, m.LParam);
}

// ---------------------------------------------------------------- system

// A paste server that tells the clipboard system which window is its own.
class OwnedPasteServer : public TWinPasteServer {
public:
    OwnedPasteServer(WinClipboardSystem& system, TPasteSession& session)
        : TWinPasteServer(session)
        , FSystem(system)
    {
        FSystem.FPasteWindow = Handle();
    }
    ~OwnedPasteServer() override
    {
        if (FSystem.FPasteWindow == Handle())
            FSystem.FPasteWindow = nullptr;
    }

private:
    WinClipboardSystem& FSystem;
};

std::unique_ptr<TClipWatcher> WinClipboardSystem::CreateClipWatcher(TChangeProc onChange)
{
    return std::make_unique<TWinClipWatcher>([this, onChange = std::move(onChange)] { onChange(ReadChange()); });
}

ClipChange WinClipboardSystem::ReadChange()
{
    ClipChange change;
    if (!HasText())
        return change;
    change.ownOffer = HoldsOwnOffer();
    if (change.ownOffer)
        return change;
    change.excluded = MarkedExcluded();
    if (!change.excluded)
        change.text = AsText();
    return change;
}

std::unique_ptr<TPasteServer> WinClipboardSystem::CreatePasteServer(TPasteSession& session)
{
    return std::make_unique<OwnedPasteServer>(*this, session);
}

std::unique_ptr<TTimer> WinClipboardSystem::CreateTimer(TNotifyProc onTimeout)
{
    return std::make_unique<TWinTimer>(std::move(onTimeout));
}

bool WinClipboardSystem::HasText()
{
    return IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT);
}

std::string WinClipboardSystem::AsText()
{
    ClipboardOpen clipboard(nullptr);
    if (!clipboard.opened())
        throw ClipboardBusy();
    // The system makes CF_UNICODETEXT from a CF_TEXT copy; CF_TEXT is read
    // only where a program placed nothing the system could convert.
    if (std::optional<std::string> text = ReadFormat(CF_UNICODETEXT))
        return *text;
    return ReadFormat(CF_TEXT).value_or(std::string());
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
    // "CanIncludeInClipboardHistory" excludes only when it holds 0. A mark
    // that cannot be read must not let a secret through.
    ClipboardOpen clipboard(nullptr);
    if (!clipboard.opened())
        throw ClipboardBusy();
    HANDLE data = GetClipboardData(CanIncludeInHistoryFormat());
    GlobalLocked locked(data);
    return locked.data() && locked.size() >= sizeof(DWORD) && *static_cast<const DWORD*>(locked.data()) == 0;
}

} // namespace morunata::win
