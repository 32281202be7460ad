// The xcb helpers every X11 file shares: Qt's own connection to the X server,
// for the requests Qt has no API for; the owner of what xcb hands out; and
// atoms interned in one round trip.
#pragma once

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace morunata {

inline xcb_connection_t* QtXcbConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Replies, events and errors from xcb are the caller's to free().
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using XcbReply = std::unique_ptr<T, XcbFree>;

// The atoms of names, in their order: every request goes out before the
// first reply is awaited. XCB_ATOM_NONE where the server gave no answer.
inline std::vector<xcb_atom_t> InternAtoms(xcb_connection_t* c, std::initializer_list<const char*> names)
{
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const char* name : names)
        cookies.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    std::vector<xcb_atom_t> atoms;
    for (xcb_intern_atom_cookie_t cookie : cookies) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
        atoms.push_back(reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE });
    }
    return atoms;
}

inline xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    return InternAtoms(c, { name }).front();
}

} // namespace morunata
