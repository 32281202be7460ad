// The main window's row of flat tool buttons with their hints.
#pragma once

#include <windows.h>

namespace morunata::win {

// The bar's designed height, at 96 DPI.
constexpr int kToolBarHeight = 35;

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
