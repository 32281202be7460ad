// The Win32 clipboard behind the core's ports: the clipboard format listener
// for recording, delayed rendering of CF_UNICODETEXT and CF_TEXT for playing,
// Unicode reads. Text crosses this edge as UTF-8.
#pragma once

#include "app/error.h"
#include "clip/clipboard.h"
#include "clip/paste_session.h"
#include "utility_window.h"

#include <memory>
#include <optional>
#include <windows.h>

namespace morunata::win {

// Another program holds the clipboard open. Reading it is tried again every
// kBusyRetryMs for as long as it is held: a copy may come late, never lost.
constexpr UINT kBusyRetryMs = 25;

class ClipboardBusy : public Error {
public:
    ClipboardBusy();
};

// Gets every clipboard change from the system's format listener: no chain of
// other programs stands between the system and us, so none can deafen us.
// Raises Error with the system's message when the listener cannot be added.
class TWinClipWatcher : public TClipWatcher {
public:
    explicit TWinClipWatcher(TNotifyProc onChange);
    ~TWinClipWatcher() override;
    TWinClipWatcher(const TWinClipWatcher&) = delete;
    TWinClipWatcher& operator=(const TWinClipWatcher&) = delete;

    HWND Handle() const { return FHandle; }

private:
    void WndProc(TMessage& message);
    void Changed();

    HWND FHandle;
    TNotifyProc FOnChange;
    // The clipboard's sequence number once our last read was done; a notice
    // that finds it unchanged was caused by that read.
    DWORD FSeenSequence = 0;
};

// The owner of the clipboard while playing: offers CF_UNICODETEXT and CF_TEXT
// without data and places, at each render request, the text the paste
// session gives; every render request is a paste.
class TWinPasteServer : public TPasteServer {
public:
    explicit TWinPasteServer(TPasteSession& session);
    ~TWinPasteServer() override;
    TWinPasteServer(const TWinPasteServer&) = delete;
    TWinPasteServer& operator=(const TWinPasteServer&) = delete;

    bool Offer(std::uint64_t offer) override;
    // Empties the clipboard while it is still ours, so that no paste gets
    // the text the last one placed; while another program holds the
    // clipboard open it is tried again on a timer, until done or a new offer.
    void Withdraw() override;
    HWND Handle() const { return FHandle; }

    static constexpr UINT kWithdrawRetryMs = 25;

private:
    void WndProc(TMessage& message);
    bool TryWithdraw();

    TPasteSession& FSession;
    HWND FHandle;
    std::uint64_t FOffer = 0;
};

// The core's one-shot timer over SetTimer on a window of its own, with the
// system's tick count for its clock.
class TWinTimer : public TTimer {
public:
    explicit TWinTimer(TNotifyProc onTimeout);
    ~TWinTimer() override;
    TWinTimer(const TWinTimer&) = delete;
    TWinTimer& operator=(const TWinTimer&) = delete;

    void Start(int delayMs) override;
    void Stop() override;
    std::int64_t NowMs() const override;

private:
    void WndProc(TMessage& message);

    HWND FHandle;
    TNotifyProc FOnTimeout;
};

// Places text (UTF-8) in the given format, CF_UNICODETEXT or CF_TEXT, on the
// clipboard, which the caller holds open (as it is inside WM_RENDERFORMAT).
// Nothing is placed when no memory can be had.
bool PlaceText(const std::string& text, UINT format = CF_UNICODETEXT);

// The registered formats that keep clipboard history tools away from data.
UINT ExcludeFromMonitorFormat(); // "ExcludeClipboardContentFromMonitorProcessing"
UINT CanIncludeInHistoryFormat(); // "CanIncludeInClipboardHistory"
UINT CanUploadToCloudFormat(); // "CanUploadToCloudClipboard"
UINT ViewerIgnoreFormat(); // "Clipboard Viewer Ignore"

// Each change notice carries what the clipboard holds, read when the notice
// comes; a read of a clipboard held open elsewhere is tried again by the
// watcher.
class WinClipboardSystem : public ClipboardSystem {
public:
    std::unique_ptr<TClipWatcher> CreateClipWatcher(TChangeProc onChange) override;
    std::unique_ptr<TPasteServer> CreatePasteServer(TPasteSession& session) override;
    std::unique_ptr<TTimer> CreateTimer(TNotifyProc onTimeout) override;
    // Whether the clipboard can deliver text now.
    bool HasText();
    // Throws ClipboardBusy while another program holds the clipboard open.
    std::string AsText();
    // True while the clipboard holds an offer of this program's paste server.
    bool HoldsOwnOffer();
    // Throws ClipboardBusy when the marks cannot be read.
    bool MarkedExcluded();
    // What a change notice carries: the marks and the text are read only
    // when there is text that is not ours. Throws ClipboardBusy.
    ClipChange ReadChange();

private:
    friend class OwnedPasteServer;
    HWND FPasteWindow = nullptr;
};

// The system's text for an error code, UTF-8.
std::string SysErrorMessage(DWORD code);

} // namespace morunata::win
