// The main window's menu bar (FILE, CLIP, MISC) and the accelerator table of
// its shortcuts, made from the core's description of the menus.
#pragma once

#include "app/main_menu.h"
#include "win_handles.h"

#include <string>
#include <windows.h>

namespace morunata::win {

// The core's item that a menu id stands for; nullptr for none.
const MenuItemDesign* MenuItemOf(int id);

class TMenuBar {
public:
    TMenuBar();

    // The bar, for the window to take: the window destroys it with itself.
    HMENU TakeBar() { return FBar.release(); }
    HMENU ClipMenu() const { return FClipMenu; }
    HACCEL Accel() const { return FAccel.get(); }

    bool CRLFChecked() const;
    void SetCRLFChecked(bool checked);
    void SetPlayChecked(PlayOptions options);

private:
    UniqueMenu FBar;
    HMENU FClipMenu = nullptr; // the one with WITH CRLF, inside FBar
    UniqueAccel FAccel;
};

} // namespace morunata::win
