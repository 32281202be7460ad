/*
 * Builds the menu bar and its accelerator table from the kMainMenus design and keeps the check
 * marks of the clip menu. Command ids are not stored in the design: they are counted up from
 * idOpen over the captioned items, in the same way by the constructor and by MenuItemOf. A change
 * in the order of the items therefore has to agree with the ids in command_ids.h.
 */
#include "main_menu.h"

#include "app/main_menu.h"
#include "command_ids.h"
#include "win_text.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace morunata::win {

namespace {

// The menu's access key: the first letter or digit of the caption that no
// earlier sibling took (taken: the keys of the siblings so far); none when
// every one is taken. As the Linux program marks them.
std::wstring MenuText(const char* caption, TShortCut shortCut, std::string& taken)
{
    std::string text;
    bool keyed = false;
    for (const char* c = caption; *c; ++c) {
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        // Keys are compared in upper case. After "Open" has taken O, "Option" becomes "O&ption".
        if (!keyed && std::isalnum(static_cast<unsigned char>(*c)) && taken.find(key) == std::string::npos) {
            taken += key;
            text += '&';
            keyed = true;
        }
        text += *c;
        if (*c == '&')
            text += '&'; // a literal one
    }
    // The tab puts the shortcut in the menu's right-hand column. This is text alone; the key works
    // through the accelerator table.
    if (shortCut)
        text += "\t" + ShortCutToText(shortCut);
    return Utf8ToWide(text);
}

// The low byte is the virtual key and the sc bits are the modifiers: Alt+BkSp gives key 8 with
// FVIRTKEY and FALT.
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

// Fills one popup and adds its shortcuts to accels. The id is the caller's counter and runs on
// from popup to popup; a separator uses none up.
HMENU Popup(const MenuDesign& menu, int& id, std::vector<ACCEL>& accels)
{
    HMENU popup = CreatePopupMenu();
    std::string taken;
    for (int i = 0; i < menu.count; ++i) {
        const MenuItemDesign& e = menu.items[i];
        if (!e.caption) {
            AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(id), MenuText(e.caption, e.shortCut, taken).c_str());
        if (e.shortCut)
            accels.push_back(ToAccel(e.shortCut, id));
        if (e.radio) {
            // Drawn with a radio bullet, marked at start.
            MENUITEMINFOW info {};
            info.cbSize = sizeof info;
            // MIIM_FTYPE changes the type without touching the text set by AppendMenuW.
            info.fMask = MIIM_FTYPE | MIIM_STATE;
            info.fType = MFT_STRING | MFT_RADIOCHECK;
            info.fState = MFS_CHECKED;
            SetMenuItemInfoW(popup, static_cast<UINT>(id), FALSE, &info);
        }
        ++id;
    }
    return popup;
}

} // namespace

const MenuItemDesign* MenuItemOf(int id)
{
    int next = idOpen;
    for (const MenuDesign& menu : kMainMenus)
        for (int i = 0; i < menu.count; ++i)
            if (menu.items[i].caption && next++ == id)
                return &menu.items[i];
    return nullptr;
}

TMenuBar::TMenuBar()
    : FBar(CreateMenu())
{
    std::vector<ACCEL> accels;
    int id = idOpen;
    // Each popup belongs to the bar once appended; the bar frees them.
    std::string taken;
    for (const MenuDesign& menu : kMainMenus) {
        HMENU popup = Popup(menu, id, accels);
        AppendMenuW(FBar.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(popup), MenuText(menu.caption, 0, taken).c_str());
        // GetMenuState gives -1 for an id the popup lacks, so this finds the popup holding idCRLF
        // wherever the design puts it. FClipMenu is a borrowed handle, valid as long as the bar.
        if (GetMenuState(popup, idCRLF, MF_BYCOMMAND) != static_cast<UINT>(-1))
            FClipMenu = popup;
    }
    FAccel.reset(CreateAcceleratorTableW(accels.data(), static_cast<int>(accels.size())));
}

bool TMenuBar::CRLFChecked() const
{
    // The menu item's mark is itself the setting; no separate flag is kept here.
    return (GetMenuState(FClipMenu, idCRLF, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void TMenuBar::SetCRLFChecked(bool checked)
{
    CheckMenuItem(FClipMenu, idCRLF, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void TMenuBar::SetPlayChecked(PlayOptions options)
{
    const std::pair<int, bool> marks[]
        = { { idReverse, options.reverse }, { idTake, options.take }, { idOnce, options.once } };
    // Each mark is set or cleared by itself, so several can be on together. The items are looked
    // up in the popup that holds idCRLF and must stay there.
    for (const auto& [id, on] : marks)
        CheckMenuItem(FClipMenu, static_cast<UINT>(id), MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

} // namespace morunata::win
