// The global hot keys of this session: the desktop portal's shortcuts on a
// Wayland desktop that offers them, else X11 key grabs (which, through
// XWayland, only fire while an X window has the focus). The portal is asked
// without holding up the start; the keys are X key grabs until it answers.
// The settings dialog says what the desktop bound, and how to bind what it
// did not.
#pragma once

#include "hotkey/cool_keys.h"

#include <memory>

class ConfDialog;

// dialog: the settings dialog whose rows name the keys; it outlives the result.
std::unique_ptr<morunata::HotKeySystem> CreateSessionHotKeys(ConfDialog& dialog);
