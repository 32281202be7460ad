/*
 * Asks the X server for the window manager's name over Qt's connection: the root window's
 * _NET_SUPPORTING_WM_CHECK names a window, and that window's _NET_WM_NAME is the answer. Each
 * request waits for its reply, and a failed step gives an empty string.
 */
#include "window_manager.h"

#include "xcb_connection.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The property's bytes, empty when it is missing.
std::string Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // The length counts 32-bit units, so at most 4096 bytes come back. A property of another type
    // arrives with no value.
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
    std::string value;
    if (reply && reply->type == type)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
            static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

} // namespace

std::string WindowManagerName()
{
    xcb_connection_t* c = morunata::QtXcbConnection();
    if (!c)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::string check = Property(c, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    // Anything but exactly one window id, such as a missing property, ends the search.
    if (check.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t window;
    std::memcpy(&window, check.data(), sizeof window);
    return Property(c, window, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"));
}
