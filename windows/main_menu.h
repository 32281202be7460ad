// The main window's menu bar (FILE, CLIP, MISC) and the accelerator table of
// its shortcuts, made from one description of the items.
#pragma once

#include "win_handles.h"

#include <string>
#include <windows.h>

namespace morunata::win {

class TMenuBar {
public:
    TMenuBar();

    // The bar, for the window to take: the window destroys it with itself.
    HMENU TakeBar() { return FBar.release(); }
    HMENU ClipMenu() const { return FClipMenu; }
    HACCEL Accel() const { return FAccel.get(); }

    bool CRLFChecked() const;
    void SetCRLFChecked(bool checked);

private:
    UniqueMenu FBar;
    HMENU FClipMenu = nullptr; // inside FBar
    UniqueAccel FAccel;
};

} // namespace morunata::win
