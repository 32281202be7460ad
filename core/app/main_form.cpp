#include "app/main_form.h"

#include "app/error.h"
#include "app/history_preload.h"
#include "clip/split_clip.h"
#include "io/whole_file.h"
#include "settings/restore.h"

#include <cstdio>

namespace morunata {

const char* const kStatusStopping = "NOW STOPPING...";
const char* const kStatusRecording = "NOW RECORDING...";
const char* const kStatusPlaying = "NOW PLAYING...";
const char* const kStatusWaiting = "NOW WAITING...";
const char* const kStatusLoading = " LOADING...";
const char* const kHistoryFileName = "youcantrashme.dat";

namespace {
const char* const kAppSection = "Application";
const char* const kCRLFKey = "mnuCRLF";
const char* const kReverseKey = "mnuReverse";
const char* const kTakeKey = "mnuTake";
const char* const kOnceKey = "mnuOnce";
const char* const kLeaveUnsaved = "。\nもう一度終了すると、リストは保存せずに設定だけを保存して終了します";

// A play option is written once it has been on: a settings file of a window
// that never used one stays as it was.
void WritePlayOption(TIniFile& ini, const char* key, bool on)
{
    if (on || !ini.ReadString(kAppSection, key, std::string()).empty())
        ini.WriteBool(kAppSection, key, on);
}
} // namespace

std::string ClipRowText(int index, std::string_view clip, std::size_t maxBytes)
{
    char head[64];
    std::snprintf(head, sizeof head, "%4.4d(%5llubytes):", index + 1, static_cast<unsigned long long>(clip.size()));
    std::string text(head);
    text.append(clip.substr(0, maxBytes));
    return text;
}

TMainForm::TMainForm(MainView& view, ClipboardSystem& clipboard, TBackgroundRunner* background)
    : FView(view)
    , FClipboard(clipboard)
    , FOwnBackground(background ? nullptr : std::make_unique<ThreadRunner>())
    , FBackground(background ? *background : *FOwnBackground)
{
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::FormCreate()
{
    FView.SetCaption(kApplicationTitle);
    FClips.clear();
    FPasteSession = FClipboard.CreatePasteSession({ [this] { return RenderClip(); }, [this] { return PeekClip(); },
        [this](bool waiting) {
            FPasteWaiting = waiting;
            if (FState == csPlaying)
                ShowState();
        } });
    FState = csStopped;
    StopTransport();
    FHistoryFile = ProgramFolder() + kHistoryFileName;
    FHistory = std::make_unique<THistoryKeeper>(FHistoryFile, FClips, FBackground,
        [this](TNotifyProc fire) { return FClipboard.CreateTimer(std::move(fire)); });
    FHistory->SetScheduler(FScheduleFlush);
}

void TMainForm::FormShow()
{
    FOpenFileName = FHistoryFile;
    FSaveFileName = FHistoryFile;
    LoadWindowSettings();
    FWithCRLF = FView.CRLFChecked();
    if (!IsRegularFile(FHistoryFile))
        return;
    if (FPreload && FPreload->Path() == FHistoryFile && FPreload->Reading()) {
        // The window shows what has arrived; the rest follows as it comes.
        FLoadTimer = FClipboard.CreateTimer([this] { TakeLoaded(Load::Arrived); });
        FLoading = true;
        TakeLoaded(Load::First);
        return;
    }
    std::string unread;
    HistoryRead read = HistoryRead::Partial;
    std::uint64_t nulAt = 0;
    FileStamp stamp;
    try {
        read = LoadClipsFromFile(FHistoryFile, FClips, &nulAt, &stamp);
    } catch (const Error& e) {
        unread = e.what();
    }
    FView.SetRowCount(ClipCount());
    FView.SetItemIndex(StartRow());
    ShowLeft();
    HistoryLoaded(read, nulAt, unread, stamp);
}

void TMainForm::TakeLoaded(Load what)
{
    if (!FLoading)
        return;
    const int selected = FView.ItemIndex();
    // A selection the user left where the start put it stays at the start.
    const bool atStart = what == Load::First || selected == StartRow();
    HistoryPreload::End end;
    std::string unread;
    bool ended = true;
    try {
        if (what == Load::All)
            end = FPreload->TakeAll(FClips);
        else
            ended = FPreload->Take(FClips, what == Load::First, end);
    } catch (const Error& e) {
        // As a read that fails leaves the list: empty.
        unread = e.what();
        end.read = HistoryRead::Partial;
        FClips.clear();
    }
    FView.SetRowCount(ClipCount());
    FView.SetItemIndex(atStart ? StartRow() : selected);
    if (!ended) {
        if (what == Load::First)
            ShowState();
        else
            ShowLeft();
        FLoadTimer->Start(kLoadPollMs);
        return;
    }
    FLoading = false;
    FLoadTimer->Stop();
    ShowState();
    HistoryLoaded(end.read, end.nulAt, unread, end.stamp);
}

void TMainForm::CompleteLoad()
{
    try {
        TakeLoaded(Load::All);
    } catch (const Error& e) {
        // The command that waited goes on; the user learns of the file.
        FView.CallSoon([message = std::string(e.what())] { throw Error(message); });
    }
}

// Bytes that were not read must survive the next save: the file is kept
// aside under a name of its own first, and the user is told so once.
void TMainForm::HistoryLoaded(HistoryRead read, std::uint64_t nulAt, std::string unread, const FileStamp& stamp)
{
    FHistory->Loaded(read, stamp);
    if (read != HistoryRead::Partial)
        return;
    if (unread.empty())
        unread = "ファイル " + FHistoryFile + " は NUL バイトの手前、先頭の " + std::to_string(nulAt)
            + " バイトまでしか読めません";
    std::string kept;
    try {
        kept = "元のファイルを " + FHistory->KeepUnreadAside() + " として残しました";
    } catch (const Error& e) {
        kept = e.what();
    }
    throw Error(unread + "。" + kept);
}

void TMainForm::ListChanged(bool appended)
{
    ++FChanges;
    if (FHistory)
        FHistory->Changed(appended);
}

void TMainForm::SetFlushScheduler(std::function<void()> schedule)
{
    FScheduleFlush = std::move(schedule);
    if (FHistory)
        FHistory->SetScheduler(FScheduleFlush);
}

void TMainForm::FlushHistory()
{
    if (!FDestroyed && FHistory)
        FHistory->Flush();
}

// Restore.ini is read once for every setting of the window.
void TMainForm::LoadWindowSettings()
{
    const TIniReading reading(RestoreIni());
    LoadFormState(FView.Stored());
    if (TIniFile* ini = RestoreIni()) {
        FView.SetCRLFChecked(ini->ReadBool(kAppSection, kCRLFKey, FView.CRLFChecked()));
        PlayOptions stored;
        stored.reverse = ini->ReadBool(kAppSection, kReverseKey, false);
        stored.take = ini->ReadBool(kAppSection, kTakeKey, false);
        stored.once = ini->ReadBool(kAppSection, kOnceKey, false);
        SetPlay(stored);
    }
}

// Restore.ini is written once, with every setting of the window.
void TMainForm::SaveWindowSettings()
{
    TIniFile* ini = RestoreIni();
    if (!ini)
        return;
    ini->BeginUpdate();
    try {
        SaveFormState(FView.Stored());
        ini->WriteBool(kAppSection, kCRLFKey, FView.CRLFChecked());
        WritePlayOption(*ini, kReverseKey, FPlay.reverse);
        WritePlayOption(*ini, kTakeKey, FPlay.take);
        WritePlayOption(*ini, kOnceKey, FPlay.once);
        ini->UpdateFile();
    } catch (const Error& e) {
        ini->CancelUpdate();
        throw SettingsError(e.what());
    }
}

void TMainForm::FormClose()
{
    // Nothing changes the list while it loads: the file is what it was.
    if (FHistory && !FLoading) {
        try {
            FHistory->WriteOut();
        } catch (const Error& e) {
            // The user can always leave: a failed save keeps the window
            // once, and says so; the next close, with no write of the
            // history since, leaves without the list.
            if (FCloseRefusedAt != FHistory->Writes()) {
                FCloseRefusedAt = FHistory->Writes();
                throw Error(std::string(e.what()) + kLeaveUnsaved);
            }
        }
    }
    SaveWindowSettings();
}

bool TMainForm::SessionEnding(std::string* errors)
{
    if (FSessionSavedAt == FChanges && !FlushPending())
        return true;
    bool saved = true;
    auto note = [&](const std::exception& e) {
        saved = false;
        if (errors)
            *errors += std::string(errors->empty() ? "" : "\n") + e.what();
    };
    try {
        if (FHistory && !FLoading)
            FHistory->WriteOut();
    } catch (const std::exception& e) {
        note(e);
    }
    try {
        SaveWindowSettings();
    } catch (const std::exception& e) {
        note(e);
    }
    if (saved)
        FSessionSavedAt = FChanges;
    return saved;
}

void TMainForm::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    FAlive.reset();
    FLoading = false;
    FLoadTimer.reset();
    if (FHistory)
        FHistory->Finish();
    FState = csStopped;
    FClipWatcher.reset();
    FPasteSession.reset();
    FClips.clear();
}

void TMainForm::FormKeyDown(std::uint16_t key, TShiftState)
{
    if (key == VK_ESCAPE_KEY)
        FView.Close();
}

// The clipboard is watched only while recording: stopped or playing, the
// program reads nothing that other programs copy.
void TMainForm::StartRecording()
{
    if (!FClipWatcher) {
        FTakeOvers = {};
        FClipWatcher = FClipboard.CreateClipWatcher([this](const ClipChange& change) { ClipboardChanged(change); });
    }
    FState = csRecording;
    FPlayEnding = false;
    ShowState();
}

void TMainForm::StartPlaying()
{
    CompleteLoad();
    // TAKE or ONCE with nothing to hand out: play is over before it starts,
    // as it would be after the last entry.
    if (NextPlay(ClipCount(), FView.ItemIndex(), FPlay).ends && FClips.empty()) {
        StopTransport();
        return;
    }
    // While recording, the changes seen tell what the clipboard holds: STOP
    // gives it back.
    std::optional<std::string> before = FClipWatcher ? FTakeOvers.ClipboardText() : std::nullopt;
    FClipWatcher.reset();
    FState = csPlaying;
    FPlayEnding = false;
    ShowState();
    if (FPasteSession)
        FPasteSession->OfferText(std::move(before));
}

void TMainForm::StopTransport()
{
    FClipWatcher.reset();
    // Play that ran out (TAKE, ONCE) leaves nothing to paste after it; a
    // user's STOP gives the clipboard back what it held before PLAY.
    if (FPasteSession)
        FPasteSession->Stop(!FPlayEnding);
    FState = csStopped;
    FPlayEnding = false;
    ShowState();
}

void TMainForm::ShowState()
{
    std::string caption = FState == csRecording ? kStatusRecording
        : FState == csPlaying                   ? (FPasteWaiting ? kStatusWaiting : kStatusPlaying)
                                                : kStatusStopping;
    const Rgb colour = FState == csRecording ? clRed : FState == csPlaying ? clBlue : clGray;
    if (FPlay.Any())
        caption += PlayStatusText(ClipCount(), FView.ItemIndex(), FPlay);
    if (FLoading)
        caption += kStatusLoading;
    FView.SetStatus(caption, colour);
}

void TMainForm::ShowLeft()
{
    // With every option off the status line never changes with the list.
    if (FPlay.Any())
        ShowState();
}

void TMainForm::EndPlayAfterPaste()
{
    // The paste server keeps running this paste; offers after it find play
    // over. The rest of STOP runs once the server's callback has returned.
    FState = csStopped;
    FPlayEnding = true;
    FView.CallSoon([this, alive = std::weak_ptr<char>(FAlive)] {
        if (!alive.expired() && FPlayEnding)
            StopTransport();
    });
}

void TMainForm::ClipboardChanged(const ClipChange& change)
{
    if (FState != csRecording)
        return;
    // A clipboard manager keeping the copy before, or putting it back, made
    // no copy.
    const bool takeOver = FTakeOvers.IsTakeOver(change);
    // Our own offers and data marked as secret are never recorded.
    if (change.ownOffer || change.excluded || takeOver)
        return;
    if (change.failure)
        throw Error(*change.failure);
    if (change.text)
        AddClip(*change.text);
}

void TMainForm::AddClip(const std::string& text)
{
    CompleteLoad();
    // The history file ends the list at a NUL byte: an entry keeps what
    // comes before its first one.
    FClips.push_back(std::string_view(text).substr(0, text.find('\0')));
    FView.SetRowCount(ClipCount());
    FView.SetItemIndex(StartRow());
    ListChanged(true);
    ShowLeft();
}

int TMainForm::StartRow() const
{
    return FPlay.reverse && !FClips.empty() ? ClipCount() - 1 : 0;
}

std::string TMainForm::ServedText(std::string_view clip) const
{
    std::string text;
    text.reserve(clip.size() + 2);
    text.append(clip);
    if (FWithCRLF)
        text.append("\r\n");
    return text;
}

std::optional<std::string> TMainForm::RenderClip()
{
    if (FState != csPlaying)
        return std::nullopt;
    const PlayStep step = NextPlay(ClipCount(), FView.ItemIndex(), FPlay);
    std::optional<std::string> text;
    if (step.served >= 0)
        text = ServedText(FClips[static_cast<std::size_t>(step.served)]);
    else if (!step.ends)
        text = ServedText({}); // an empty list plays an empty entry
    if (step.taken) {
        FClips.erase(static_cast<std::size_t>(step.served));
        FView.SetRowCount(ClipCount());
        ListChanged(false);
    }
    if (step.select >= 0)
        FView.SetItemIndex(step.select);
    if (step.served >= 0)
        FView.RepaintList();
    if (step.ends)
        EndPlayAfterPaste();
    else
        ShowLeft();
    return text;
}

std::optional<std::string> TMainForm::PeekClip() const
{
    if (FState != csPlaying)
        return std::nullopt;
    const PlayStep step = NextPlay(ClipCount(), FView.ItemIndex(), FPlay);
    if (step.served >= 0)
        return ServedText(FClips[static_cast<std::size_t>(step.served)]);
    if (step.ends)
        return std::nullopt;
    return ServedText({});
}

void TMainForm::SetClipsShown(bool selectFirst)
{
    FView.SetRowCount(ClipCount());
    if (selectFirst && !FClips.empty())
        FView.SetItemIndex(StartRow());
    ShowLeft();
}

void TMainForm::mnuOpenClick()
{
    std::optional<std::string> chosen = FView.ExecuteOpen(FOpenFileName);
    if (!chosen)
        return;
    CompleteLoad();
    FOpenFileName = *chosen;
    LoadClipsFromFile(FOpenFileName, FClips);
    SetClipsShown(true);
    ListChanged(false);
}

void TMainForm::mnuSaveClick()
{
    std::optional<std::string> chosen = FView.ExecuteSave(FSaveFileName);
    if (!chosen)
        return;
    CompleteLoad();
    FSaveFileName = *chosen;
    if (FHistory)
        FHistory->SaveCopy(FSaveFileName);
    else
        SaveClipsToFile(FSaveFileName, FClips);
}

void TMainForm::mnuExitClick()
{
    FView.Close();
}

void TMainForm::mnuFirstClick()
{
    if (!FClips.empty())
        FView.SetItemIndex(0);
    ShowLeft();
}

void TMainForm::mnuLastClick()
{
    CompleteLoad();
    if (!FClips.empty())
        FView.SetItemIndex(ClipCount() - 1);
    ShowLeft();
}

void TMainForm::mnuClearClick()
{
    CompleteLoad();
    FClips.clear();
    FView.SetRowCount(0);
    ListChanged(false);
    ShowLeft();
}

void TMainForm::mnuCRLFClick()
{
    FWithCRLF = FView.CRLFChecked();
}

void TMainForm::SetPlay(PlayOptions options)
{
    FPlay = options;
    FView.SetPlayChecked(FPlay);
    ShowState();
}

void TMainForm::mnuReverseClick()
{
    PlayOptions options = FPlay;
    options.reverse = !options.reverse;
    SetPlay(options);
}

void TMainForm::mnuTakeClick()
{
    PlayOptions options = FPlay;
    options.take = !options.take;
    SetPlay(options);
}

void TMainForm::mnuOnceClick()
{
    PlayOptions options = FPlay;
    options.once = !options.once;
    SetPlay(options);
}

void TMainForm::mnuSplitClick()
{
    CompleteLoad();
    const int i = FView.ItemIndex();
    if (i < 0 || i >= ClipCount())
        return;
    const std::vector<std::string> pieces = SplitClip(FClips[static_cast<std::size_t>(i)]);
    if (pieces.size() == 1 && pieces[0] == FClips[static_cast<std::size_t>(i)])
        return;
    ClipList split;
    for (int k = 0; k < i; ++k)
        split.push_back(FClips[static_cast<std::size_t>(k)]);
    for (const std::string& piece : pieces)
        split.push_back(piece);
    for (int k = i + 1; k < ClipCount(); ++k)
        split.push_back(FClips[static_cast<std::size_t>(k)]);
    FClips.swap(split);
    FView.SetRowCount(ClipCount());
    // Play goes on from the piece that comes first in its direction.
    FView.SetItemIndex(FPlay.reverse ? i + static_cast<int>(pieces.size()) - 1 : i);
    ListChanged(false);
    ShowLeft();
}

void TMainForm::mnuConfClick()
{
    FView.ShowConf();
}

void TMainForm::mnuInfoClick()
{
    FView.ShowInfo();
}

void TMainForm::mnuFLDRClick()
{
    FView.OpenProgramFolder(ProgramFolder());
}

void TMainForm::LBKeyDown(std::uint16_t key, TShiftState)
{
    if (key != VK_DELETE_KEY)
        return;
    CompleteLoad();
    int i = FView.ItemIndex();
    if (i < 0 || i >= ClipCount())
        return;
    FClips.erase(static_cast<std::size_t>(i));
    SetClipsShown(true);
    ListChanged(false);
}

void TMainForm::LBSearchCleared()
{
    if (!FClips.empty())
        FView.SetItemIndex(0);
    ShowLeft();
}

void TMainForm::LBSelectionChanged()
{
    ShowLeft();
}

} // namespace morunata
