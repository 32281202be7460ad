#include "qt_platform.h"

#include <sstream>

std::string ChooseQtPlatform(const std::string& requested, std::string* notice)
{
    notice->clear();
    if (requested.empty())
        return "xcb";
    // A list such as "wayland;xcb" names the platforms to try in turn.
    std::istringstream names(requested);
    std::string name;
    while (std::getline(names, name, ';')) {
        if (name.rfind("wayland", 0) == 0) {
            *notice = "morunata: QT_QPA_PLATFORM=" + requested + " is set; the program runs through XWayland (xcb)";
            return "xcb";
        }
    }
    return requested; // xcb, or offscreen and the like, as asked
}
