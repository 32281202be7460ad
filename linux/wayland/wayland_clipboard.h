// The clipboard of a Wayland session through the compositor's data-control
// protocol: every copy of any program is seen whatever has the focus, and
// our offer is served to every paste. Used where the compositor offers
// ext-data-control-v1 or zwlr_data_control_manager_v1.
#pragma once

#include "clip/clipboard.h"

#include <memory>
#include <string>

// nullptr when there is no Wayland compositor or it offers no data control;
// whyNot then says which.
std::unique_ptr<morunata::ClipboardSystem> CreateWaylandClipboardSystem(std::string& whyNot);
