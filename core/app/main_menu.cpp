/*
 * Static tables tie each menu item and tool button to the TMainForm method it runs. The menu rows
 * point into the item arrays, so a new item needs one row there, while a new menu or button also
 * changes the array size declared in the header. Commands are member pointers, called on a form.
 */
#include "app/main_menu.h"

namespace morunata {

namespace {

const MenuItemDesign kFileItems[] = {
    { "mnuOpen", "OPEN", kShortCutOpen, &TMainForm::mnuOpenClick },
    { "mnuSave", "SAVE", kShortCutSave, &TMainForm::mnuSaveClick },
    { "mnuExit", "EXIT", 0, &TMainForm::mnuExitClick },
};

// Separators have a null caption and a null command, so test before calling. mnuCRLFClick reads
// the view's mark, which must already have changed; the REVERSE, TAKE and ONCE handlers flip the
// option themselves and then set the marks.
const MenuItemDesign kClipItems[] = {
    { "mnuRecord", "RECORD", kShortCutRecord, &TMainForm::mnuRecordClick },
    { "mnuPlay", "PLAY", kShortCutPlay, &TMainForm::mnuPlayClick },
    { "mnuStop", "STOP", kShortCutStop, &TMainForm::mnuStopClick },
    { "PLAY1", nullptr, 0, nullptr },
    { "mnuFirst", "FIRST", 0, &TMainForm::mnuFirstClick },
    { "mnuLast", "LAST", 0, &TMainForm::mnuLastClick },
    { "mnuClear", "CLEAR", 0, &TMainForm::mnuClearClick },
    { "N1", nullptr, 0, nullptr },
    { "mnuCRLF", "WITH CRLF", 0, &TMainForm::mnuCRLFClick, true },
    { "N2", nullptr, 0, nullptr },
    { "mnuReverse", "REVERSE", 0, &TMainForm::mnuReverseClick, false, true },
    { "mnuTake", "TAKE", 0, &TMainForm::mnuTakeClick, false, true },
    { "mnuOnce", "ONCE", 0, &TMainForm::mnuOnceClick, false, true },
    { "N3", nullptr, 0, nullptr },
    { "mnuSplit", "SPLIT", 0, &TMainForm::mnuSplitClick },
};

const MenuItemDesign kMiscItems[] = {
    { "mnuConf", "CONF", kShortCutConf, &TMainForm::mnuConfClick },
    { "mnuInfo", "INFO", kShortCutInfo, &TMainForm::mnuInfoClick },
    { "mnuFLDR", "FLDR", kShortCutFLDR, &TMainForm::mnuFLDRClick },
};

// Taking the array by reference keeps its length, which MenuDesign's plain pointer loses:
// kClipItems gives 15, separators included.
template <std::size_t N> constexpr int Count(const MenuItemDesign (&)[N])
{
    return static_cast<int>(N);
}

} // namespace

const std::array<MenuDesign, 3> kMainMenus = { {
    { "mnuFile", "FILE", kFileItems, Count(kFileItems) },
    { "mnuClip", "CLIP", kClipItems, Count(kClipItems) },
    { "mnuMisc", "MISC", kMiscItems, Count(kMiscItems) },
} };

// Buttons are 25 wide, so 5 and 30 touch; 60 leaves a 5 pixel gap after 55.
const std::array<ToolButtonDesign, 6> kToolButtons = { {
    { "SP1", 5, ToolButtonGlyph::First, "リストの一番最初のテキストを選択状態にします。", &TMainForm::mnuFirstClick },
    { "SP2", 30, ToolButtonGlyph::Last, "リストの一番最後のテキストを選択状態にします。", &TMainForm::mnuLastClick },
    { "SP3", 60, ToolButtonGlyph::Play, "普通に再生します。", &TMainForm::mnuPlayClick },
    { "SP4", 85, ToolButtonGlyph::Record, "録文字を開始します。", &TMainForm::mnuRecordClick },
    { "SP5", 110, ToolButtonGlyph::Stop, "再生も録文字もともに停止します。", &TMainForm::mnuStopClick },
    { "SP6", 140, ToolButtonGlyph::Exit, "終了します。", &TMainForm::mnuExitClick },
} };

} // namespace morunata
