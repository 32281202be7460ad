#include "x11/owner_retakes.h"

#include "x11/xcb_connection.h"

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

RetakeFilter::RetakeFilter(xcb_connection_t* connection)
    : FConnection(connection)
{
    if (!FConnection)
        return;
    // XWayland has one screen.
    std::vector<xcb_atom_t> atoms = InternAtoms(FConnection, { "CLIPBOARD", "WM_S0" });
    FClipboard = atoms[0];
    FWmSelection = atoms[1];
    FResourceMask = xcb_get_setup(FConnection)->resource_id_mask;
}

bool RetakeFilter::Hide(const xcb_xfixes_selection_notify_event_t& notice)
{
    if (!FConnection || notice.selection != FClipboard
        || notice.subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER)
        return false;
    bool relayOwned = false;
    if (notice.owner == XCB_NONE && FRetakes.Owner() && FWmSelection) {
        XcbReply<xcb_get_selection_owner_reply_t> wm(
            xcb_get_selection_owner_reply(FConnection, xcb_get_selection_owner(FConnection, FWmSelection), nullptr));
        relayOwned = wm && wm->owner != XCB_NONE && (wm->owner & ~FResourceMask) == (FRetakes.Owner() & ~FResourceMask);
    }
    // The notice's own time: a clear carries the time of the ownership it
    // ends as its selection time.
    return FRetakes.Hide(notice.owner, notice.timestamp, relayOwned);
}

} // namespace morunata
