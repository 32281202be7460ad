// The X window manager running now, by the name it gives itself.
#pragma once

#include <string>

// The _NET_WM_NAME of the window manager's check window ("KWin", "Mutter",
// "wlroots wm"); empty without an X connection or a window manager that says.
std::string WindowManagerName();
