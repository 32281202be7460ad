#include "app/session_hot_keys.h"

#include "ui/conf_dialog.h"
#include "wayland/portal_shortcuts.h"
#include "x11/x11_hot_keys.h"

#include <cstdlib>

namespace {

struct RowAction {
    morunata::ConfRow row;
    const char* id;
    const char* description;
};
constexpr RowAction kActions[] = {
    { morunata::rowRecord, "record", "Record every copied text" },
    { morunata::rowPlay, "play", "Play: each paste gets the next entry" },
    { morunata::rowStop, "stop", "Stop recording and playing" },
};

// The row of the dialog that a registered combination comes from.
PortalHotKeys::Action ActionOf(const ConfDialog& dialog, std::uint32_t modifiers, std::uint32_t key)
{
    for (const RowAction& action : kActions) {
        if (!dialog.Checked(action.row))
            continue;
        std::uint16_t rowKey = 0;
        morunata::TShiftState shift = 0;
        morunata::ShortCutToKey(dialog.HotKey(action.row), rowKey, shift);
        if (rowKey == key && morunata::ShiftToModifiers(shift) == modifiers)
            return { action.id, action.description };
    }
    return {};
}

} // namespace

std::unique_ptr<morunata::HotKeySystem> CreateSessionHotKeys(ConfDialog& dialog)
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland)
        return std::make_unique<X11HotKeys>();
    if (PortalHotKeys::Offered())
        return std::make_unique<PortalHotKeys>(
            [&dialog](std::uint32_t modifiers, std::uint32_t key) { return ActionOf(dialog, modifiers, key); });
    dialog.ShowDesktopShortcutsNote();
    return std::make_unique<X11HotKeys>();
}
