// The main window's row of flat tool buttons with their hints, made from the
// core's description of the buttons.
#pragma once

#include "app/main_menu.h"

#include <windows.h>

namespace morunata::win {

// The core's button that a tool button id stands for; nullptr for none.
const ToolButtonDesign* ToolButtonOf(int id);

class TToolBar {
public:
    // Makes the buttons and their tool tips on parent, in font (not owned).
    TToolBar(HWND parent, HFONT font);
    // Places the buttons and sets the hints' font anew at that DPI.
    void Rescale(HFONT font, UINT dpi);

private:
    HWND FParent;
    HWND FToolTip;
};

} // namespace morunata::win
