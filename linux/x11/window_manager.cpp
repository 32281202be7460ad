/*
 * Follows two properties over Qt's connection: one on the root window holds the id of a check
 * window, and one on that window holds the name. Each read waits for the server, and a missing
 * answer ends in an empty string.
 */
#include "x11/window_manager.h"

#include "x11/xcb_connection.h"

#include <cstring>
#include <xcb/xcb.h>

namespace {

using morunata::XcbReply;

// The property's bytes, empty when it is missing.
std::string Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // The length counts 4-byte units, so at most 4096 bytes come back.
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
    std::string value;
    if (reply && reply->type == type)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    return value;
}

} // namespace

std::string WindowManagerName()
{
    xcb_connection_t* c = morunata::QtXcbConnection();
    if (!c)
        return {};
    const std::vector<xcb_atom_t> atoms = morunata::InternAtoms(c, { "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING" });
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::string check = Property(c, root, atoms[0], XCB_ATOM_WINDOW);
    // A window id takes 4 bytes; a missing property yields 0 and stops here, before the copy.
    if (check.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t window;
    std::memcpy(&window, check.data(), sizeof window);
    return Property(c, window, atoms[1], atoms[2]);
}
