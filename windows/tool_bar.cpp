#include "tool_bar.h"

#include "command_ids.h"
#include "dpi.h"
#include "speed_button.h"
#include "win_text.h"

#include <commctrl.h>

namespace morunata::win {

namespace {

struct ToolButton {
    int id;
    Glyph glyph;
    int left;
    const char* hint;
};

const ToolButton kToolButtons[] = {
    { idSP1, Glyph::First, 5, "リストの一番最初のテキストを選択状態にします。" },
    { idSP2, Glyph::Last, 30, "リストの一番最後のテキストを選択状態にします。" },
    { idSP3, Glyph::Play, 60, "普通に再生します。" },
    { idSP4, Glyph::Record, 85, "録文字を開始します。" },
    { idSP5, Glyph::Stop, 110, "再生も録文字もともに停止します。" },
    { idSP6, Glyph::Exit, 140, "終了します。" },
};
const int kButtonTop = 5;
const int kButtonSize = 25;

} // namespace

TToolBar::TToolBar(HWND parent, HFONT font)
    : FParent(parent)
{
    HINSTANCE inst = GetModuleHandleW(nullptr);
    // The tool tip window is owned by the parent and goes with it.
    FToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, inst, nullptr);
    for (const ToolButton& b : kToolButtons) {
        HWND button = CreateSpeedButton(parent, b.id, b.glyph, 0, 0, 0, 0);
        std::wstring hint = Utf8ToWide(b.hint);
        TTTOOLINFOW tool {};
        tool.cbSize = sizeof tool;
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
    for (const ToolButton& b : kToolButtons)
        MoveWindow(GetDlgItem(FParent, b.id), Scaled(b.left, dpi), Scaled(kButtonTop, dpi), Scaled(kButtonSize, dpi),
            Scaled(kButtonSize, dpi), TRUE);
}

} // namespace morunata::win
