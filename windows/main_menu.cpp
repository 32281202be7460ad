#include "main_menu.h"

#include "app/main_form.h"
#include "command_ids.h"
#include "win_text.h"

#include <iterator>
#include <vector>

namespace morunata::win {

namespace {

struct MenuEntry {
    int id; // 0: separator
    const char* caption;
    TShortCut shortCut;
};

const MenuEntry kFileMenu[] = {
    { idOpen, "OPEN", kShortCutOpen },
    { idSave, "SAVE", kShortCutSave },
    { idExit, "EXIT", 0 },
};
const MenuEntry kClipMenu[] = {
    { idRecord, "RECORD", kShortCutRecord },
    { idPlay, "PLAY", kShortCutPlay },
    { idStop, "STOP", kShortCutStop },
    { 0, nullptr, 0 },
    { idFirst, "FIRST", 0 },
    { idLast, "LAST", 0 },
    { idClear, "CLEAR", 0 },
    { 0, nullptr, 0 },
    { idCRLF, "WITH CRLF", 0 },
};
const MenuEntry kMiscMenu[] = {
    { idConf, "CONF", kShortCutConf },
    { idInfo, "INFO", kShortCutInfo },
    { idFLDR, "FLDR", kShortCutFLDR },
};

// The menu's access key: the first letter of each caption, free among its
// siblings in every menu of this window.
std::wstring MenuText(const char* caption, TShortCut shortCut)
{
    std::string text = std::string("&") + caption;
    if (shortCut)
        text += "\t" + ShortCutToText(shortCut);
    return Utf8ToWide(text);
}

ACCEL ToAccel(TShortCut value, int id)
{
    BYTE virt = FVIRTKEY;
    if (value & scShift)
        virt |= FSHIFT;
    if (value & scCtrl)
        virt |= FCONTROL;
    if (value & scAlt)
        virt |= FALT;
    return ACCEL { virt, static_cast<WORD>(value & 0xFF), static_cast<WORD>(id) };
}

template <std::size_t N> HMENU Popup(const MenuEntry (&entries)[N], std::vector<ACCEL>& accels)
{
    HMENU popup = CreatePopupMenu();
    for (const MenuEntry& e : entries) {
        if (!e.id) {
            AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(e.id), MenuText(e.caption, e.shortCut).c_str());
        if (e.shortCut)
            accels.push_back(ToAccel(e.shortCut, e.id));
    }
    return popup;
}

} // namespace

TMenuBar::TMenuBar()
    : FBar(CreateMenu())
{
    std::vector<ACCEL> accels;
    // Each popup belongs to the bar once appended; the bar frees them.
    HMENU file = Popup(kFileMenu, accels);
    AppendMenuW(FBar.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(file), MenuText("FILE", 0).c_str());
    FClipMenu = Popup(kClipMenu, accels);
    AppendMenuW(FBar.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(FClipMenu), MenuText("CLIP", 0).c_str());
    HMENU misc = Popup(kMiscMenu, accels);
    AppendMenuW(FBar.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(misc), MenuText("MISC", 0).c_str());

    // WITH CRLF: drawn with a radio bullet, marked at start.
    MENUITEMINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    info.fType = MFT_STRING | MFT_RADIOCHECK;
    info.fState = MFS_CHECKED;
    SetMenuItemInfoW(FClipMenu, idCRLF, FALSE, &info);

    FAccel.reset(CreateAcceleratorTableW(accels.data(), static_cast<int>(accels.size())));
}

bool TMenuBar::CRLFChecked() const
{
    return (GetMenuState(FClipMenu, idCRLF, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void TMenuBar::SetCRLFChecked(bool checked)
{
    CheckMenuItem(FClipMenu, idCRLF, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

} // namespace morunata::win
