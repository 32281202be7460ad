// The main window's logic: the record/play transport, the clip list, the
// menu commands and the window's lifecycle, over the platform's MainView.
#pragma once

#include "app/background_runner.h"
#include "app/history_file.h"
#include "app/history_keeper.h"
#include "app/main_view.h"
#include "app/play_order.h"
#include "clip/clipboard.h"
#include "clip/paste_session.h"
#include "clip/take_over_rule.h"
#include "io/whole_file.h"
#include "settings/shortcut.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morunata {

enum TClipState : std::uint8_t { csStopped = 0, csRecording = 1, csPlaying = 2 };

extern const char* const kStatusStopping;
extern const char* const kStatusRecording;
extern const char* const kStatusPlaying;
// Playing, while another program holds the clipboard and the next offer waits.
extern const char* const kStatusWaiting;
extern const char* const kStatusLoading; // added to the status line while the history loads
extern const char* const kHistoryFileName; // "youcantrashme.dat"

// Menu shortcuts.
constexpr TShortCut kShortCutOpen = 16463; // Ctrl+O
constexpr TShortCut kShortCutSave = 16467; // Ctrl+S
constexpr TShortCut kShortCutRecord = 16429; // Ctrl+Ins
constexpr TShortCut kShortCutPlay = 32776; // Alt+BkSp
constexpr TShortCut kShortCutStop = 16430; // Ctrl+Del
constexpr TShortCut kShortCutConf = 8304; // Shift+F1
constexpr TShortCut kShortCutInfo = 8305; // Shift+F2
constexpr TShortCut kShortCutFLDR = 8306; // Shift+F3

constexpr std::uint16_t VK_BACK_KEY = 8;
constexpr std::uint16_t VK_ESCAPE_KEY = 27;
constexpr std::uint16_t VK_DELETE_KEY = 46;

// The text of one list row: "%4.4d(%5dbytes):%s" of (index + 1, byte
// length, entry), with at most maxBytes bytes of the entry.
std::string ClipRowText(int index, std::string_view clip, std::size_t maxBytes = std::string::npos);

// No row is wide enough to show more of an entry than this; a list row of a
// huge clip must not cost a copy and a layout of all of it at every paint.
constexpr std::size_t kRowTextBytes = 4096;

class TMainForm {
public:
    // The history is written through background, or on threads of the
    // form's own when none is given; its flush timer comes from clipboard.
    TMainForm(MainView& view, ClipboardSystem& clipboard, TBackgroundRunner* background = nullptr);
    ~TMainForm();
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Lifecycle. Errors are thrown as Error; the platform shows them. An
    // error in FormClose cancels the close, except a SettingsError: the
    // history is saved, only the window's settings are not; report it and
    // close. A history that cannot be written cancels one close, with a box
    // that says so; the next close saves only the settings.
    // The history file, when FormShow reads it, comes from preload if that
    // reads the same file (preload must outlive the form): FormShow shows
    // the entries that have arrived, the rest follow as they come, and the
    // status line says LOADING meanwhile. A command that changes the list or
    // needs all of it (PLAY, a copy recorded, Delete, OPEN, SAVE, LAST,
    // CLEAR, SPLIT) waits for the rest first; a close during the load has
    // nothing to save, the list being unchanged.
    void UsePreload(class HistoryPreload* preload) { FPreload = preload; }
    bool Loading() const { return FLoading; }
    // How often the entries that arrived are taken into the list.
    static constexpr int kLoadPollMs = 20;
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void FormKeyDown(std::uint16_t key, TShiftState shift);
    // The session ends (log-off, shutdown, SIGTERM) without a close: saves
    // what FormClose saves, quietly, and once: a second call saves only what
    // changed since. Whether everything was saved; what failed goes to
    // errors, when given.
    bool SessionEnding(std::string* errors = nullptr);

    // What was recorded reaches the disk between closes (THistoryKeeper):
    // each change of the list asks for a call of FlushHistory soon, by
    // default through the form's own timer, through schedule when set. It
    // adds the new entries to the end of the history file, or rewrites it
    // whole after any other change, on the background; a call while that
    // write runs asks for another. A failure is thrown as Error once, then
    // kept quiet until a flush succeeds again; the close still reports it.
    // Whatever writes the history itself (a close, the end of the session,
    // SAVE) waits for a write that runs first.
    void SetFlushScheduler(std::function<void()> schedule);
    void FlushHistory();
    bool FlushPending() const { return FHistory && FHistory->Pending(); }
    bool WritingHistory() const { return FHistory && FHistory->Writing(); }

    // Transport.
    void StartRecording();
    void StartPlaying();
    void StopTransport();
    void ClipboardChanged(const ClipChange& change);
    std::optional<std::string> RenderClip();
    // What RenderClip would serve now, without moving the play position.
    std::optional<std::string> PeekClip() const;
    void AddClip(const std::string& text);

    // Commands.
    void mnuOpenClick();
    void mnuSaveClick();
    void mnuExitClick();
    void mnuRecordClick() { StartRecording(); }
    void mnuPlayClick() { StartPlaying(); }
    void mnuStopClick() { StopTransport(); }
    void mnuFirstClick();
    void mnuLastClick();
    void mnuClearClick();
    void mnuCRLFClick();
    void mnuReverseClick();
    void mnuTakeClick();
    void mnuOnceClick();
    // The selected entry becomes its pieces, in place (SplitClip).
    void mnuSplitClick();
    void mnuConfClick();
    void mnuInfoClick();
    void mnuFLDRClick();
    void LBKeyDown(std::uint16_t key, TShiftState shift);
    // The list's type-ahead text became empty (Backspace).
    void LBSearchCleared();
    // The user moved the selection.
    void LBSelectionChanged();

    // REVERSE, TAKE and ONCE: the marks of the menu follow, and the status line.
    PlayOptions Play() const { return FPlay; }
    void SetPlay(PlayOptions options);

    // The list's data.
    int ClipCount() const { return static_cast<int>(FClips.size()); }
    std::string_view LBData(int index) const { return FClips.at(static_cast<std::size_t>(index)); }
    std::string RowText(int index) const { return ClipRowText(index, LBData(index), kRowTextBytes); }
    const ClipList& Clips() const { return FClips; }

    TClipState State() const { return FState; }
    bool WithCRLF() const { return FWithCRLF; }
    const std::string& HistoryFile() const { return FHistoryFile; }

private:
    enum class Load { First, Arrived, All };
    // First: waits for some entries or the end; All: for the end.
    void TakeLoaded(Load what);
    void CompleteLoad();
    // The end of the history's read at start (unread: why it failed).
    void HistoryLoaded(HistoryRead read, std::uint64_t nulAt, std::string unread, const FileStamp& stamp);
    void SetClipsShown(bool selectFirst);
    // The row play starts from: the first, or the newest with REVERSE.
    int StartRow() const;
    // The status line for the state, with the play options when any is on.
    void ShowState();
    // After a change of the list or the selection: what is left to paste.
    void ShowLeft();
    // TAKE or ONCE reached the end during a paste: the paste gets its text,
    // the next offer gets nothing, and STOP runs once the paste is over.
    void EndPlayAfterPaste();
    std::string ServedText(std::string_view clip) const;
    // The list changed; appended: only by new entries at its end.
    void ListChanged(bool appended);
    void LoadWindowSettings();
    void SaveWindowSettings();

    MainView& FView;
    ClipboardSystem& FClipboard;
    TClipState FState = csStopped;
    std::unique_ptr<TClipWatcher> FClipWatcher;
    CopyTakeOvers FTakeOvers;
    std::unique_ptr<TPasteSession> FPasteSession;
    ClipList FClips;
    bool FWithCRLF = true;
    PlayOptions FPlay;
    // Play ended in a paste and STOP is still to run.
    bool FPlayEnding = false;
    // The paste session waits for a clipboard another program holds.
    bool FPasteWaiting = false;
    // Expires with the form: a deferred call made after that does nothing.
    std::shared_ptr<char> FAlive = std::make_shared<char>();
    std::string FHistoryFile;
    std::string FOpenFileName;
    std::string FSaveFileName;
    // A close was refused when the history had been written this many
    // times: the next one, with no write since, leaves without it.
    std::optional<std::uint64_t> FCloseRefusedAt;
    std::function<void()> FScheduleFlush;
    class HistoryPreload* FPreload = nullptr;
    bool FLoading = false;
    std::unique_ptr<TTimer> FLoadTimer;
    std::unique_ptr<TBackgroundRunner> FOwnBackground;
    TBackgroundRunner& FBackground;
    std::unique_ptr<THistoryKeeper> FHistory; // from FormCreate on
    // Changes of the list, and how many of them the last session save saw.
    std::uint64_t FChanges = 0;
    std::optional<std::uint64_t> FSessionSavedAt;
    bool FDestroyed = false;
};

} // namespace morunata
