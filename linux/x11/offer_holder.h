// Our offers, held on a connection of our own. Qt takes the clipboard for
// each offer; that connection then claims the same window's ownership again,
// at the time Qt claimed it. From there the server sends the reads to our
// connection, where they are answered as they come, instead of to Qt's
// reader thread, whose hand-over to the window thread was most of a paste's
// wait.
//
// Qt keeps its state: the loss it is told of for that claim carries a time
// not after its own claim, which it ignores. Every request not answered here
// and every later loss is passed on to Qt's window as it came, so Qt sees
// what it would have seen as the owner.
#pragma once

#include <cstdint>
#include <deque>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace morunata {

class OfferHolder {
public:
    // holding: the connection that claims (null: nothing is held); qtClient:
    // the resource id base of Qt's connection, whose windows make our offers.
    OfferHolder(xcb_connection_t* holding, std::uint32_t qtClient, std::uint32_t resourceMask, xcb_atom_t clipboard);

    // An offer of ours is about to take the clipboard: the next owner change
    // to a window of Qt's is that offer.
    void Expect() { FExpected = true; }

    // Whether a loss of our claim came from Qt's claim
    // for our next offer (its time is that claim's).
    bool ToQt(const xcb_selection_clear_event_t& loss) const
    {
        return FQtClaim != 0 && loss.time == FQtClaim;
    }

    // Sees every owner change of CLIPBOARD, in the server's order. True for the echo of our own claim, which is no new
    // owner: the offer and its time stay what Qt's claim made them.
    bool OwnerChanged(const xcb_xfixes_selection_notify_event_t& notice);

    // Hands a SelectionRequest or SelectionClear that came to the holding
    // connection on to the window it names, Qt's.
    void PassOn(const xcb_generic_event_t& event);

private:
    bool IsQts(std::uint32_t window) const
    {
        return window != XCB_NONE && (window & ~FResourceMask) == FQtClient;
    }

    xcb_connection_t* FHolding = nullptr;
    std::uint32_t FQtClient = 0;
    std::uint32_t FResourceMask = 0;
    xcb_atom_t FClipboard = XCB_NONE;
    bool FExpected = false;
    std::uint32_t FQtClaim = 0;
    // The times of our claims whose owner changes have not come back yet;
    // a claim that a later owner made void has none.
    std::deque<std::uint32_t> FClaims;
};

} // namespace morunata
