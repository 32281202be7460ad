#include "ui/qt_platform.h"

#include <sstream>

std::string ChooseQtPlatform(const std::string& requested, std::string* notice)
{
    notice->clear();
    if (requested.empty())
        return "xcb";
    // A list such as "wayland;xcb" names the platforms Qt tries in turn: the
    // first one decides.
    std::istringstream names(requested);
    std::string first;
    std::getline(names, first, ';');
    if (first.rfind("wayland", 0) == 0) {
        *notice = "morunata: QT_QPA_PLATFORM=" + requested + " is set; the program runs through XWayland (xcb)";
        return "xcb";
    }
    if (first == "xcb")
        return "xcb";
    return requested; // offscreen and the like, as asked
}
