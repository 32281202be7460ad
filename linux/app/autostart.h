// Starting the program at login: the user's XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<application id>.desktop (else
// ~/.config/autostart/). Only the user switches it on or off; nothing else
// writes it.
#pragma once

#include "app/command_line.h"

#include <optional>
#include <string>

std::string AutostartEntryPath();

// The Exec value that runs program with no arguments: the path quoted and
// escaped as desktop entries require. None when no entry can carry the path
// (not UTF-8, a control character, or a "%" in it).
std::optional<std::string> DesktopExecValue(const std::string& program);

// `morunata autostart [on|off]`: switches the entry for the running binary on
// or off, or says which is set; prints what it did. The exit code.
int RunAutostart(morunata::AutostartChange change);
