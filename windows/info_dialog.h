// The about box: the title as caption, the icon, the executable's name, the
// credit line, and the home page and mail links; OK or Escape closes it.
// Every call shows a fresh box, centred over the owner.
#pragma once

#include <string>
#include <windows.h>

namespace morunata::win {

int ShowInfoBox(HWND owner);

// The home page build setting, where a bare name (the default, "README.txt")
// is a file in the exe's folder; and that link as the box shows it.
std::string HomePageLink();
std::string HomePageShown();

// Hands a link to the shell (its default verb, SW_SHOW); a link the shell
// cannot open fails silently.
void ShellOpen(HWND owner, const std::string& target);

} // namespace morunata::win
