// The global hot keys of this session, chosen once at start: the desktop
// portal's shortcuts on a Wayland desktop that offers them, else X11 key
// grabs (which, through XWayland, only fire while an X window has the focus;
// the settings dialog then says where global keys come from instead).
#pragma once

#include "hotkey/cool_keys.h"

#include <memory>

class ConfDialog;

// dialog: the settings dialog whose rows name the keys; it outlives the result.
std::unique_ptr<morunata::HotKeySystem> CreateSessionHotKeys(ConfDialog& dialog);
