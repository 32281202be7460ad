/*
 * Keeps a separate X connection on which owner changes of CLIPBOARD and raw presses arrive in one
 * order, so a press can be placed before or after an offer. The constructor asks for both on the
 * root window; Drain empties the event queue and Take turns each event into the flags and times
 * that the getters return. Draining starts from the socket notifier or from CatchUp, so a caller
 * that needs a current answer runs CatchUp before asking.
 */
#include "x11/user_input.h"

#include "x11/xcb_connection.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

namespace morunata {

UserInput::UserInput(std::uint32_t ownClient)
    : FOwnClient(ownClient)
{
    // Without an X connection of Qt's there are no X offers to watch.
    if (!ownClient)
        return;
    FConnection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that object still has to be
    // disconnected.
    if (xcb_connection_has_error(FConnection)) {
        xcb_disconnect(FConnection);
        FConnection = nullptr;
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(FConnection);
    FResourceMask = setup->resource_id_mask;
    xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;

    xcb_atom_t clipboard = InternAtom(FConnection, "CLIPBOARD");
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(FConnection, &xcb_xfixes_id);
    if (clipboard && xfixes && xfixes->present) {
        XcbReply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(FConnection, xcb_xfixes_query_version(FConnection, 1, 0), nullptr));
        if (version) {
            // Nonzero from here on, which also marks XFixes as usable: presses are selected only
            // if owner changes can be seen too.
            FXFixesEvent = xfixes->first_event;
            xcb_xfixes_select_selection_input(FConnection, root, clipboard,
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
    }
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(FConnection, &xcb_input_id);
    if (FXFixesEvent && input && input->present) {
        XcbReply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(FConnection, xcb_input_xi_query_version(FConnection, 2, 2), nullptr));
        if (version && version->major_version >= 2) {
            // The request reads the mask word directly behind the header, whose mask length of 1
            // counts 4-byte units.
            struct {
                xcb_input_event_mask_t head;
                std::uint32_t mask;
            } select { { XCB_INPUT_DEVICE_ALL_MASTER, 1 },
                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS };
            xcb_void_cookie_t done = xcb_input_xi_select_events_checked(FConnection, root, 1, &select.head);
            XcbReply<xcb_generic_error_t> error(xcb_request_check(FConnection, done));
            FKnown = !error;
            FInputOpcode = input->major_opcode;
        }
    }
    xcb_flush(FConnection);
    FNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(FConnection), QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Drain(false); });
}

UserInput::~UserInput()
{
    // The notifier watches the connection's descriptor, so it goes before the descriptor is
    // closed.
    FNotifier.reset();
    if (FConnection)
        xcb_disconnect(FConnection);
}

void UserInput::CatchUp()
{
    if (!FConnection)
        return;
    Drain(false);
    // A press already seen can be cleared only by our own owner change; with none pending, the
    // round trip is spared.
    if (FPressed && !FOfferPending)
        return;
    // The server sent everything before this reply: a press or our owner
    // change still in transit is in the queue once it is here.
    XcbReply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    // Waiting for the reply has already moved the earlier events into xcb's queue, so the socket
    // need not be read again.
    Drain(true);
}

void UserInput::Drain(bool queuedOnly)
{
    while (xcb_generic_event_t* event
        = queuedOnly ? xcb_poll_for_queued_event(FConnection) : xcb_poll_for_event(FConnection)) {
        Take(event);
        std::free(event);
    }
}

void UserInput::Take(const xcb_generic_event_t* event)
{
    const int type = event->response_type & 0x7f;
    // Errors have type 0 and the notify offset is 0 too: without the first test, an error would
    // pass for an owner change when XFixes is absent.
    if (FXFixesEvent && type == FXFixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* notice = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (FOwnerWatch && FOwnerWatch(*notice))
            return;
        // Clearing the mask bits leaves the client's base: with mask 0x1fffff, window 0x440000a
        // gives 0x4400000.
        FOurs = notice->owner != XCB_NONE && (notice->owner & ~FResourceMask) == FOwnClient;
        if (FOurs) {
            FOfferPending = false;
            FOfferTime = notice->timestamp;
            FOfferOwnershipTime = notice->selection_timestamp;
            // FKeepPress spares the press for one owner change of ours; another program's leaves
            // both flags alone.
            if (!FKeepPress)
                FPressed = false;
            FKeepPress = false;
        }
        return;
    }
    if (type == XCB_GE_GENERIC && FKnown) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        // Extensions share the generic event type, so the opcode tells whose event_type this is.
        if (generic->extension != FInputOpcode)
            return;
        if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS)
            FPressed = true;
    }
}

} // namespace morunata
