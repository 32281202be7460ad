// The clipboard of an X11 desktop through QClipboard (the CLIPBOARD
// selection): change notices for recording, a lazily rendered offer for
// playing.
#pragma once

#include <memory>

#include "clip/clipboard.h"

std::unique_ptr<morunata::ClipboardSystem> CreateQtClipboardSystem();
