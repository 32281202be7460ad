#include "x11/owner_retakes.h"

#include <cstdlib>
#include <cstring>

namespace morunata {

bool OwnerRetakes::Hide(std::uint32_t owner, std::uint32_t time, bool relayOwned)
{
    if (owner == 0) {
        const bool hide = FOwner != 0 && relayOwned;
        FCleared = hide;
        FClearTime = time;
        FClearedOwner = FOwner;
        FOwner = 0;
        return hide;
    }
    // Times are server milliseconds that wrap; compare them by difference.
    const bool retake = FCleared && owner == FClearedOwner && time - FClearTime <= kRetakeMs;
    FCleared = false;
    FOwner = owner;
    return retake;
}

namespace {
std::uint32_t Intern(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}
} // namespace

RetakeFilter::RetakeFilter(xcb_connection_t* connection)
    : FConnection(connection)
{
    if (!FConnection)
        return;
    FClipboard = Intern(FConnection, "CLIPBOARD");
    // XWayland has one screen.
    FWmSelection = Intern(FConnection, "WM_S0");
    FResourceMask = xcb_get_setup(FConnection)->resource_id_mask;
}

bool RetakeFilter::Hide(const xcb_xfixes_selection_notify_event_t& notice)
{
    if (!FConnection || notice.selection != FClipboard
        || notice.subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER)
        return false;
    bool relayOwned = false;
    if (notice.owner == XCB_NONE && FRetakes.Owner() && FWmSelection) {
        xcb_get_selection_owner_reply_t* wm
            = xcb_get_selection_owner_reply(FConnection, xcb_get_selection_owner(FConnection, FWmSelection), nullptr);
        relayOwned = wm && wm->owner != XCB_NONE && (wm->owner & ~FResourceMask) == (FRetakes.Owner() & ~FResourceMask);
        std::free(wm);
    }
    // The notice's own time: a clear carries the time of the ownership it
    // ends as its selection time.
    return FRetakes.Hide(notice.owner, notice.timestamp, relayOwned);
}

} // namespace morunata
