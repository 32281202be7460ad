// The clipboard of a Wayland session through the compositor's data-control
// protocol: every copy of any program is seen whatever has the focus, and
// our offer is served to every paste. Used where the compositor offers
// ext-data-control-v1 or zwlr_data_control_manager_v1.
#pragma once

#include "clip/clipboard.h"

#include <functional>
#include <memory>
#include <string>

// nullptr when there is no Wayland compositor or it offers no data control;
// whyNot then says which. onLost(why) runs once, from the event loop, when
// the compositor connection breaks: the clipboard sees and serves nothing
// more from then on.
std::unique_ptr<morunata::ClipboardSystem> CreateWaylandClipboardSystem(
    std::string& whyNot, std::function<void(const std::string& why)> onLost);
