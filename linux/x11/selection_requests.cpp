#include "x11/selection_requests.h"

#include "x11/xcb_connection.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace morunata {

SelectionRequests::SelectionRequests(xcb_connection_t* connection)
    : FRetakes(connection)
{
    if (connection) {
        FClipboard = InternAtom(connection, "CLIPBOARD");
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
        return FRetakes.Hide(*reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event));
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    if (request->selection != FClipboard)
        return false;
    const bool passedOn = (event->response_type & 0x80) != 0;
    if (passedOn)
        Returned(*request);
    else
        Begin(*request);
    // The answer goes first: the reader waits for it.
    const bool answered = !passedOn && FAnswerer && FAnswerer(*request);
    // Code that runs from the event loop afterwards (timers, posted events)
    // must not see this request either.
    QTimer::singleShot(0, this, [this, serial = FCurrent->serial] {
        if (FCurrent && FCurrent->serial == serial)
            FCurrent.reset();
    });
    return answered;
}

void SelectionRequests::Begin(const xcb_selection_request_event_t& request)
{
    FCurrent = SelectionRequest { request.requestor, request.target, request.time, ++FSerial };
}

void SelectionRequests::End(bool passedOn)
{
    if (passedOn && FCurrent)
        FPassedOn.push_back(*FCurrent);
    FCurrent.reset();
}

void SelectionRequests::Returned(const xcb_selection_request_event_t& request)
{
    while (!FPassedOn.empty()) {
        const SelectionRequest passed = FPassedOn.front();
        FPassedOn.pop_front();
        if (passed.requestor == request.requestor && passed.target == request.target && passed.time == request.time) {
            FCurrent = passed;
            return;
        }
    }
    Begin(request);
}

} // namespace morunata
