/*
 * Turns the core's button table into child windows with tool tips, and finds a table entry again
 * from a control id. An id is idSP1 plus the entry's index in kToolButtons; creation, lookup and
 * layout all rest on that. The constructor creates the buttons without a size and leaves placing
 * them to Rescale, which can be called again for another font or DPI.
 */
#include "tool_bar.h"

#include "command_ids.h"
#include "dpi.h"
#include "speed_button.h"
#include "win_text.h"

#include <commctrl.h>

namespace morunata::win {

namespace {

Glyph GlyphOf(ToolButtonGlyph glyph)
{
    switch (glyph) {
    case ToolButtonGlyph::First:
        return Glyph::First;
    case ToolButtonGlyph::Last:
        return Glyph::Last;
    case ToolButtonGlyph::Play:
        return Glyph::Play;
    case ToolButtonGlyph::Record:
        return Glyph::Record;
    case ToolButtonGlyph::Stop:
        return Glyph::Stop;
    case ToolButtonGlyph::Exit:
        break;
    }
    return Glyph::Exit;
}

// The reference must be to an element of kToolButtons itself, not a copy, since the index comes
// from its address: the third entry gives idSP1 + 2.
int IdOf(const ToolButtonDesign& b)
{
    return idSP1 + static_cast<int>(&b - kToolButtons.data());
}

} // namespace

const ToolButtonDesign* ToolButtonOf(int id)
{
    int index = id - idSP1;
    // Ids outside the row are fine to pass: idSP1 - 1 gives index -1 and so nullptr.
    return index >= 0 && index < static_cast<int>(kToolButtons.size()) ? &kToolButtons[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

TToolBar::TToolBar(HWND parent, HFONT font)
    : FParent(parent)
{
    HINSTANCE inst = GetModuleHandleW(nullptr);
    // The tool tip window is owned by the parent and goes with it.
    FToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, inst, nullptr);
    for (const ToolButtonDesign& b : kToolButtons) {
        HWND button = CreateSpeedButton(parent, IdOf(b), GlyphOf(b.glyph), 0, 0, 0, 0);
        std::wstring hint = Utf8ToWide(b.hint);
        TTTOOLINFOW tool {};
        tool.cbSize = sizeof tool;
        // uId holds the button's handle, and the tool tip subclasses the button to see its mouse
        // messages, so nobody has to relay them.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = parent;
        tool.uId = reinterpret_cast<UINT_PTR>(button);
        tool.lpszText = hint.data();
        SendMessageW(FToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    Rescale(font, WindowDpi(parent));
}

void TToolBar::Rescale(HFONT font, UINT dpi)
{
    SendMessageW(FToolTip, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Positions are scaled from the design values each time, so rounding does not build up over
    // DPI changes.
    for (const ToolButtonDesign& b : kToolButtons)
        MoveWindow(GetDlgItem(FParent, IdOf(b)), Scaled(b.left, dpi), Scaled(kButtonTop, dpi), Scaled(kButtonSize, dpi),
            Scaled(kButtonSize, dpi), TRUE);
}

} // namespace morunata::win
