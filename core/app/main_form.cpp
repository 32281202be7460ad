#include "app/main_form.h"

#include "app/error.h"
#include "settings/restore.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace morunata {

const char* const kStatusStopping = "NOW STOPPING...";
const char* const kStatusRecording = "NOW RECORDING...";
const char* const kStatusPlaying = "NOW PLAYING...";
const char* const kHistoryFileName = "youcantrashme.dat";

namespace {
const char* const kAppSection = "Application";
const char* const kCRLFKey = "mnuCRLF";

bool IsRegularFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}
} // namespace

std::string ClipRowText(int index, const std::string& clip, std::size_t maxBytes)
{
    char head[64];
    std::snprintf(head, sizeof head, "%4.4d(%5llubytes):", index + 1, static_cast<unsigned long long>(clip.size()));
    std::string text(head);
    text.append(clip, 0, maxBytes);
    return text;
}

TMainForm::TMainForm(MainView& view, ClipboardSystem& clipboard)
    : FView(view)
    , FClipboard(clipboard)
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
    FPasteWatcher = FClipboard.CreatePasteWatcher({ [this] { return RenderClip(); }, [this] { return PeekClip(); } });
    FState = csStopped;
    StopTransport();
    FHistoryFile = ProgramFolder() + kHistoryFileName;
}

void TMainForm::FormShow()
{
    FOpenFileName = FHistoryFile;
    FSaveFileName = FHistoryFile;
    LoadFormState(FView.Stored());
    if (TIniFile* ini = RestoreIni())
        FView.SetCRLFChecked(ini->ReadBool(kAppSection, kCRLFKey, FView.CRLFChecked()));
    FWithCRLF = FView.CRLFChecked();
    if (IsRegularFile(FHistoryFile)) {
        FHistoryUnread = true;
        LoadClipsFromFile(FHistoryFile, FClips);
        FHistoryUnread = false;
        FView.SetRowCount(ClipCount());
        FView.SetItemIndex(0);
    }
}

void TMainForm::SaveHistory()
{
    if (!FHistoryUnread)
        SaveClipsToFile(FHistoryFile, FClips);
}

void TMainForm::SaveWindowSettings()
{
    SaveFormState(FView.Stored());
    if (TIniFile* ini = RestoreIni())
        ini->WriteBool(kAppSection, kCRLFKey, FView.CRLFChecked());
}

void TMainForm::FormClose()
{
    SaveHistory();
    SaveWindowSettings();
}

bool TMainForm::SessionEnding()
{
    bool saved = true;
    try {
        SaveHistory();
    } catch (const std::exception&) {
        saved = false;
    }
    try {
        SaveWindowSettings();
    } catch (const std::exception&) {
        saved = false;
    }
    return saved;
}

void TMainForm::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    FState = csStopped;
    FClipWatcher.reset();
    FPasteWatcher.reset();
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
    if (!FClipWatcher)
        FClipWatcher = FClipboard.CreateClipWatcher([this] { ClipboardChanged(); });
    FState = csRecording;
    FView.SetStatus(kStatusRecording, clRed);
}

void TMainForm::StartPlaying()
{
    FClipWatcher.reset();
    FState = csPlaying;
    FView.SetStatus(kStatusPlaying, clBlue);
    if (FPasteWatcher)
        FPasteWatcher->OfferText();
}

void TMainForm::StopTransport()
{
    FClipWatcher.reset();
    FView.SetStatus(kStatusStopping, clGray);
    FState = csStopped;
}

void TMainForm::ClipboardChanged()
{
    if (!FClipboard.HasText())
        return;
    if (FState != csRecording)
        return;
    // Our own offers and data marked as secret are never recorded; reading
    // our own offer would also be served as a paste and start a cycle.
    if (FClipboard.HoldsOwnOffer() || FClipboard.MarkedExcluded())
        return;
    AddClip(FClipboard.AsText());
}

void TMainForm::AddClip(const std::string& text)
{
    FClips.push_back(text);
    FView.SetRowCount(ClipCount());
    FView.SetItemIndex(0);
}

int TMainForm::PlayIndex() const
{
    int i = FView.ItemIndex();
    // Rows always have a selection; should the view have lost it, serve the first.
    return (i < 0 || i >= ClipCount()) ? 0 : i;
}

std::string TMainForm::ServedText(const std::string& clip) const
{
    return FWithCRLF ? clip + "\r\n" : clip;
}

std::optional<std::string> TMainForm::RenderClip()
{
    if (FState != csPlaying)
        return std::nullopt;
    if (FClips.empty())
        return ServedText({});
    int i = PlayIndex();
    std::string text = ServedText(FClips[static_cast<std::size_t>(i)]);
    FView.SetItemIndex(i == ClipCount() - 1 ? 0 : i + 1);
    FView.RepaintList();
    return text;
}

std::optional<std::string> TMainForm::PeekClip() const
{
    if (FState != csPlaying)
        return std::nullopt;
    if (FClips.empty())
        return ServedText({});
    return ServedText(FClips[static_cast<std::size_t>(PlayIndex())]);
}

void TMainForm::SetClipsShown(bool selectFirst)
{
    FView.SetRowCount(ClipCount());
    if (selectFirst && !FClips.empty())
        FView.SetItemIndex(0);
}

void TMainForm::mnuOpenClick()
{
    std::optional<std::string> chosen = FView.ExecuteOpen(FOpenFileName);
    if (!chosen)
        return;
    FOpenFileName = *chosen;
    LoadClipsFromFile(FOpenFileName, FClips);
    SetClipsShown(true);
}

void TMainForm::mnuSaveClick()
{
    std::optional<std::string> chosen = FView.ExecuteSave(FSaveFileName);
    if (!chosen)
        return;
    FSaveFileName = *chosen;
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
}

void TMainForm::mnuLastClick()
{
    if (!FClips.empty())
        FView.SetItemIndex(ClipCount() - 1);
}

void TMainForm::mnuClearClick()
{
    FClips.clear();
    FView.SetRowCount(0);
}

void TMainForm::mnuCRLFClick()
{
    FWithCRLF = FView.CRLFChecked();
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
    int i = FView.ItemIndex();
    if (i < 0 || i >= ClipCount())
        return;
    FClips.erase(FClips.begin() + i);
    SetClipsShown(true);
}

void TMainForm::LBSearchCleared()
{
    if (!FClips.empty())
        FView.SetItemIndex(0);
}

} // namespace morunata
