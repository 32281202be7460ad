#include "x11/offer_holder.h"

#include <cstring>

namespace morunata {

OfferHolder::OfferHolder(xcb_connection_t* holding, std::uint32_t qtClient, std::uint32_t resourceMask,
    xcb_atom_t clipboard)
    : FHolding(clipboard != XCB_NONE ? holding : nullptr)
    , FQtClient(qtClient)
    , FResourceMask(resourceMask)
    , FClipboard(clipboard)
{
}

bool OfferHolder::OwnerChanged(const xcb_xfixes_selection_notify_event_t& notice)
{
    if (!FHolding || notice.selection != FClipboard)
        return false;
    if (!IsQts(notice.owner)) {
        // Another owner: a claim of ours still on its way has lost to it.
        FClaims.clear();
        FExpected = false;
        return false;
    }
    if (!FClaims.empty() && notice.selection_timestamp == FClaims.front()) {
        FClaims.pop_front();
        return true;
    }
    if (!FExpected)
        return false;
    FExpected = false;
    FQtClaim = notice.selection_timestamp;
    // At Qt's own time: the server refuses a claim older than the latest
    // owner change, so an owner that came in between keeps the clipboard.
    xcb_set_selection_owner(FHolding, notice.owner, FClipboard, notice.selection_timestamp);
    xcb_flush(FHolding);
    FClaims.push_back(notice.selection_timestamp);
    return false;
}

void OfferHolder::PassOn(const xcb_generic_event_t& event)
{
    const int type = event.response_type & 0x7f;
    xcb_window_t window = XCB_NONE;
    if (type == XCB_SELECTION_REQUEST)
        window = reinterpret_cast<const xcb_selection_request_event_t&>(event).owner;
    else if (type == XCB_SELECTION_CLEAR)
        window = reinterpret_cast<const xcb_selection_clear_event_t&>(event).owner;
    if (!FHolding || window == XCB_NONE)
        return;
    // The server takes events of 32 bytes; with no mask the event goes to
    // the client that made the window.
    char copy[32] = {};
    std::memcpy(copy, &event, sizeof copy);
    copy[0] = static_cast<char>(type);
    xcb_send_event(FHolding, 0, window, XCB_EVENT_MASK_NO_EVENT, copy);
    xcb_flush(FHolding);
}

} // namespace morunata
