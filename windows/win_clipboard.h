// The Win32 clipboard behind the core's ports: the clipboard viewer chain for
// recording, delayed rendering of CF_TEXT for playing, CF_TEXT reads.
#pragma once

#include "clip/clipboard.h"
#include "utility_window.h"

#include <memory>
#include <windows.h>

namespace morunata::win {

// Private message the paste server posts to itself after each render request.
constexpr UINT WM_REOFFER = WM_USER + 100;
constexpr UINT kReofferDelayMs = 100;

// FNextViewer while the watcher is outside the chain.
inline const HWND kNotJoined = reinterpret_cast<HWND>(static_cast<INT_PTR>(-1));

// A member of the clipboard viewer chain. Raises Error with the system's
// message when joining fails.
class TWinClipWatcher : public TClipWatcher {
public:
    explicit TWinClipWatcher(TNotifyProc onChange);
    ~TWinClipWatcher() override;
    TWinClipWatcher(const TWinClipWatcher&) = delete;
    TWinClipWatcher& operator=(const TWinClipWatcher&) = delete;

    HWND Handle() const { return FHandle; }
    HWND NextViewer() const { return FNextViewer; }

private:
    void JoinChain();
    void LeaveChain();
    void WndProc(TMessage& message);

    bool FBusy;
    HWND FHandle;
    HWND FNextViewer;
    TNotifyProc FOnChange;
    bool FInCallback = false; // FOnChange is running
};

// The owner of the clipboard while playing: offers CF_TEXT without data and
// answers each WM_RENDERFORMAT with the render callback's text.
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
    void Render();

    HWND FHandle;
    TRenderProc FOnRender;
};

// Places text as CF_TEXT on the clipboard, which the caller holds open (as
// it is inside WM_RENDERFORMAT). Nothing is placed when no memory can be had.
bool PlaceText(const std::string& text);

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
    std::string AsText() override;
    bool HoldsOwnOffer() override;
    bool MarkedExcluded() override;

private:
    friend class OwnedPasteWatcher;
    HWND FPasteWindow = nullptr;
};

// The system's text for an error code, UTF-8.
std::string SysErrorMessage(DWORD code);

} // namespace morunata::win
