// The status line under the list: its caption on its colour, owner-drawn.
#pragma once

#include "app/main_view.h"

#include <string>
#include <windows.h>

namespace morunata::win {

class TStatusLine {
public:
    TStatusLine(HWND parent, int id);

    void Set(const std::string& caption, Rgb background);
    void Draw(const DRAWITEMSTRUCT& item, HFONT font, UINT dpi) const;

    HWND Handle() const { return FHandle; }
    const std::string& Text() const { return FText; }
    COLORREF Color() const { return FColor; }

private:
    HWND FHandle;
    std::string FText;
    COLORREF FColor = RGB(128, 128, 128);
};

} // namespace morunata::win
