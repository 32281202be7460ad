// The clipboard of an X11 desktop through QClipboard (the CLIPBOARD
// selection): change notices for recording, a lazily rendered offer for
// playing.
#pragma once

#include "clip/clipboard.h"

#include <memory>

std::unique_ptr<morunata::ClipboardSystem> CreateQtClipboardSystem();
