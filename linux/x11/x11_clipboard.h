// The clipboard of an X11 desktop: a watcher that reads each copy without
// blocking the window, for recording; a lazily rendered offer through
// QClipboard, for playing.
#pragma once

#include "clip/clipboard.h"
#include "x11/clip_watcher.h"

#include <functional>
#include <memory>
#include <string>

// Reads that fail are shown in the error box, each kind once until a read
// succeeds again.
std::unique_ptr<morunata::ClipboardSystem> CreateX11ClipboardSystem();
// The same with other limits, and the failures told to report instead.
std::unique_ptr<morunata::ClipboardSystem> CreateX11ClipboardSystem(
    morunata::ClipReadOptions options, std::function<void(const std::string&)> report);
