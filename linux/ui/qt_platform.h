// Which of Qt's platforms the program runs on.
#pragma once

#include <string>

// The QT_QPA_PLATFORM value the program uses, given the one the user set
// (empty when unset). The program's clipboard and key grabs are X11's, so a
// request for Wayland is taken through XWayland; notice then says so.
std::string ChooseQtPlatform(const std::string& requested, std::string* notice);
