#include "selection_requests.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace morunata {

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

SelectionRequests::SelectionRequests(xcb_connection_t* connection)
    : FConnection(connection)
{
    if (connection) {
        FClipboard = Intern(connection, "CLIPBOARD");
        // XWayland has one screen.
        FWmSelection = Intern(connection, "WM_S0");
        // Qt has set XFixes up on its connection for its own clipboard.
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (xfixes && xfixes->present)
            FXFixesEvent = xfixes->first_event;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

SelectionRequests::~SelectionRequests()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool SelectionRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Any other event ends the request before: Qt has answered it by then.
    FCurrent.reset();
    if (FXFixesEvent && (event->response_type & 0x7f) == FXFixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return HideRetake(event);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    if (request->selection != FClipboard)
        return false;
    FCurrent = SelectionRequest { request->requestor, request->target, request->time, ++FSerial };
    // Code that runs from the event loop afterwards (timers, posted events)
    // must not see this request either.
    QTimer::singleShot(0, this, [this, serial = FSerial] {
        if (FCurrent && FCurrent->serial == serial)
            FCurrent.reset();
    });
    return false;
}

bool SelectionRequests::HideRetake(const void* event)
{
    const auto* notice = static_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notice->selection != FClipboard || notice->subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER)
        return false;
    bool relayOwned = false;
    if (notice->owner == XCB_NONE && FRetakes.Owner() && FWmSelection) {
        // Asked only when the clipboard is given up, which is rare.
        xcb_get_selection_owner_reply_t* wm
            = xcb_get_selection_owner_reply(FConnection, xcb_get_selection_owner(FConnection, FWmSelection), nullptr);
        const std::uint32_t mask = xcb_get_setup(FConnection)->resource_id_mask;
        relayOwned = wm && wm->owner != XCB_NONE && (wm->owner & ~mask) == (FRetakes.Owner() & ~mask);
        std::free(wm);
    }
    return FRetakes.Hide(notice->owner, notice->timestamp, relayOwned);
}

} // namespace morunata
