// The main window's commands as both programs build them: the menus of the
// menu bar with their items (caption, shortcut, the handler each runs), the
// tool buttons with their hints, and the designed geometry in pixels (at 96
// DPI, where a platform scales).
#pragma once

#include "app/main_form.h"

#include <array>

namespace morunata {

using TFormCommand = void (TMainForm::*)();

struct MenuItemDesign {
    const char* name; // the component's name: "mnuOpen", or a separator's ("PLAY1")
    const char* caption; // nullptr for a separator
    TShortCut shortCut; // 0: none
    TFormCommand command;
    bool radio = false; // drawn with a radio bullet and marked at start (WITH CRLF)
    bool check = false; // a check item whose mark TMainForm sets (REVERSE, TAKE, ONCE)
};

struct MenuDesign {
    const char* name; // "mnuFile"
    const char* caption; // "FILE"
    const MenuItemDesign* items;
    int count;
};

extern const std::array<MenuDesign, 3> kMainMenus; // FILE, CLIP, MISC

enum class ToolButtonGlyph { First, Last, Play, Record, Stop, Exit };

struct ToolButtonDesign {
    const char* name; // "SP1"
    int left;
    ToolButtonGlyph glyph;
    const char* hint;
    TFormCommand command;
};

extern const std::array<ToolButtonDesign, 6> kToolButtons;

// The window's designed outer bounds.
constexpr int kDesignLeft = 419, kDesignTop = 225, kDesignWidth = 208, kDesignHeight = 200;
// The tool bar above the list, the status line below it, the buttons in the bar.
constexpr int kToolBarHeight = 35, kToolBarMinWidth = 200, kStatusHeight = 18, kStatusBorder = 10;
constexpr int kButtonSize = 25, kButtonTop = 5;
// The design font's height.
constexpr int kDesignFontPixels = 13;

} // namespace morunata
