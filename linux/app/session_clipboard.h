// The clipboard of this session, chosen once at start: the compositor's own
// data-control clipboard on a Wayland desktop that offers it, else X11's
// (also through XWayland). A native clipboard whose compositor connection
// breaks hands over to XWayland's.
#pragma once

#include "clip/clipboard.h"

#include <memory>

std::unique_ptr<morunata::ClipboardSystem> CreateSessionClipboard();
