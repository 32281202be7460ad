// The Win32 clipboard behind the core's ports: the clipboard format listener
// for recording, delayed rendering of CF_UNICODETEXT and CF_TEXT for playing,
// Unicode reads. Text crosses this edge as UTF-8.
#pragma once

#include "app/error.h"
#include "clip/clipboard.h"
#include "utility_window.h"

#include <memory>
#include <optional>
#include <windows.h>

namespace morunata::win {

// Private message the paste server posts to itself after each render request.
constexpr UINT WM_REOFFER = WM_USER + 100;
constexpr UINT kReofferDelayMs = 100;

// Another program holds the clipboard open. Opening it is tried again every
// kBusyRetryMs, at most kBusyRetries times, before the error is reported.
constexpr UINT kBusyRetryMs = 25;
constexpr int kBusyRetries = 80;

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
    int FRetries = 0;
};

// The owner of the clipboard while playing: offers CF_UNICODETEXT and CF_TEXT
// without data and answers the render requests of one paste with one text.
class TWinPasteWatcher : public TPasteWatcher {
public:
    explicit TWinPasteWatcher(TRenderProc onRender);
    ~TWinPasteWatcher() override;
    TWinPasteWatcher(const TWinPasteWatcher&) = delete;
    TWinPasteWatcher& operator=(const TWinPasteWatcher&) = delete;

    void OfferText() override;
    HWND Handle() const { return FHandle; }

private:
    void WndProc(TMessage& message);
    bool TryOffer();
    void Render(UINT format);

    HWND FHandle;
    TRenderProc FOnRender;
    // What this offer's paste got; the other format of the same paste gets
    // the same text without another render.
    bool FRendered = false;
    std::optional<std::string> FText;
    int FRetries = 0;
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

class WinClipboardSystem : public ClipboardSystem {
public:
    std::unique_ptr<TClipWatcher> CreateClipWatcher(TNotifyProc onChange) override;
    std::unique_ptr<TPasteWatcher> CreatePasteWatcher(PasteCallbacks callbacks) override;
    bool HasText() override;
    // Throws ClipboardBusy while another program holds the clipboard open.
    std::string AsText() override;
    bool HoldsOwnOffer() override;
    // Throws ClipboardBusy when the marks cannot be read.
    bool MarkedExcluded() override;

private:
    friend class OwnedPasteWatcher;
    HWND FPasteWindow = nullptr;
};

// The system's text for an error code, UTF-8.
std::string SysErrorMessage(DWORD code);

} // namespace morunata::win
