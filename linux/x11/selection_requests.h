// The CLIPBOARD events of Qt's X connection, seen before Qt handles them:
// the reads of our offer that other X clients make, and owner changes that
// are no copy.
#pragma once

#include "x11/owner_retakes.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <xcb/xcb.h>

namespace morunata {

// One SelectionRequest for CLIPBOARD: who reads, which target, and the time
// the reader gave (0 for CurrentTime).
struct SelectionRequest {
    std::uint32_t requestor = 0;
    std::uint32_t target = 0;
    std::uint32_t time = 0;
    std::uint64_t serial = 0;
};

// Qt answers a SelectionRequest synchronously right after the native event
// filters have seen it, so while it asks our offer for data, Current() names
// the reader. A read from inside this program (QClipboard reading its own
// offer) comes with no request, and Current() is empty then.
class SelectionRequests : public QObject, public QAbstractNativeEventFilter {
public:
    explicit SelectionRequests(xcb_connection_t* connection);
    ~SelectionRequests() override;

    const std::optional<SelectionRequest>& Current() const { return FCurrent; }

    // A request that came to a connection of our own instead: Current()
    // names it until End().
    void Begin(const xcb_selection_request_event_t& request);
    // Ends it; passedOn: it goes on to Qt, and comes back as the same
    // request, judged already.
    void End(bool passedOn);

    // Sees each request for CLIPBOARD first, with Current() naming it; one
    // that it answers itself (true) goes no further, Qt answers the rest.
    // A request passed on to Qt (a sent event) was offered to it before.
    using Answerer = std::function<bool(const xcb_selection_request_event_t&)>;
    void SetAnswerer(Answerer answerer) { FAnswerer = std::move(answerer); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void Returned(const xcb_selection_request_event_t& request);

    std::uint32_t FClipboard = 0;
    std::uint8_t FXFixesEvent = 0;
    // Qt tells the recorder of every owner change it sees; a compositor's
    // retake of the clipboard it gave up a moment ago must not look like a
    // new copy.
    RetakeFilter FRetakes;
    std::optional<SelectionRequest> FCurrent;
    // Passed on to Qt, oldest first, until they come back.
    std::deque<SelectionRequest> FPassedOn;
    std::uint64_t FSerial = 0;
    Answerer FAnswerer;
};

} // namespace morunata
