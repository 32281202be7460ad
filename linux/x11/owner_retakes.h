// Owner changes of CLIPBOARD that are no copy: a compositor's X window
// manager (KWin) gives the clipboard up and takes it back, with the same
// content, each time an X window is activated. Seen as a clear followed at
// once by the same owner again.
#pragma once

#include <cstdint>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace morunata {

// Within this many server milliseconds of giving the clipboard up, the same
// owner taking it back is a retake (KWin does both in one go).
constexpr std::uint32_t kRetakeMs = 50;

class OwnerRetakes {
public:
    // One owner change (owner 0: the clipboard was given up) at server
    // time; relayOwned: whether the owner before it is the compositor's
    // window manager. True when the change is to be hidden: the clear of such
    // an owner (nothing to record) and the retake that follows it.
    bool Hide(std::uint32_t owner, std::uint32_t time, bool relayOwned);

    // The owner the notices shown last left in place.
    std::uint32_t Owner() const { return FOwner; }

private:
    std::uint32_t FOwner = 0;
    bool FCleared = false;
    std::uint32_t FClearTime = 0;
    std::uint32_t FClearedOwner = 0;
};

// The rule over the owner change notices of one X connection: asks who the
// compositor's window manager is (the owner of WM_S0) when the clipboard is
// given up, which is rare.
class RetakeFilter {
public:
    explicit RetakeFilter(xcb_connection_t* connection);

    // Whether the notice (of any selection) is a retake of CLIPBOARD, or the
    // clear before it, and so no copy to record.
    bool Hide(const xcb_xfixes_selection_notify_event_t& notice);

private:
    xcb_connection_t* FConnection;
    std::uint32_t FClipboard = 0;
    std::uint32_t FWmSelection = 0;
    std::uint32_t FResourceMask = 0;
    OwnerRetakes FRetakes;
};

} // namespace morunata
