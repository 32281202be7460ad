#include "x11/offer_answerer.h"

#include "x11/xcb_connection.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <unistd.h>

namespace morunata {

namespace {

// A client of before ICCCM 2 names no property: the target is its name.
xcb_atom_t PropertyOf(const xcb_selection_request_event_t& request)
{
    return request.property != XCB_NONE ? request.property : request.target;
}

// Tells the reader its property holds the answer. Any client may answer for
// the owner. An error (the reader went away) comes back as an event, which
// the connection's reader passes over.
void Notify(xcb_connection_t* c, const xcb_selection_request_event_t& request)
{
    const xcb_atom_t property = PropertyOf(request);
    xcb_selection_notify_event_t notice {};
    notice.response_type = XCB_SELECTION_NOTIFY;
    notice.time = request.time;
    notice.requestor = request.requestor;
    notice.selection = request.selection;
    notice.target = request.target;
    notice.property = property;
    // The server takes events of 32 bytes.
    char event[32] = {};
    static_assert(sizeof notice <= sizeof event, "a SelectionNotify fits an event");
    std::memcpy(event, &notice, sizeof notice);
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(c);
}

void SendAtoms(xcb_connection_t* c, const xcb_selection_request_event_t& request, const std::vector<xcb_atom_t>& atoms)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, PropertyOf(request), XCB_ATOM_ATOM, 32,
        static_cast<std::uint32_t>(atoms.size()), atoms.data());
    Notify(c, request);
}

} // namespace

void SendText(xcb_connection_t* c, const xcb_selection_request_event_t& request, const std::string& text)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, PropertyOf(request), request.target, 8,
        static_cast<std::uint32_t>(text.size()), text.data());
    Notify(c, request);
}

OfferAnswerer::OfferAnswerer(Sink sink)
    : FSink(std::move(sink))
{
    FConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(FConnection) || pipe2(FStop, O_CLOEXEC) != 0) {
        xcb_disconnect(FConnection);
        FConnection = nullptr;
        return;
    }
    const std::vector<xcb_atom_t> atoms = InternAtoms(FConnection,
        { "CLIPBOARD", "TARGETS", "UTF8_STRING", "text/plain", "text/plain;charset=utf-8", "STRING", "TEXT",
            "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS" });
    FClipboard = atoms[0];
    FTargets = atoms[1];
    // The targets whose answer is the text's bytes as they are.
    std::copy(atoms.begin() + 2, atoms.begin() + 5, FTextTargets);
    FListed = { atoms[3], atoms[2], atoms[5], atoms[6], atoms[4], atoms[1], atoms[7], atoms[8], atoms[9] };
    QCoreApplication::instance()->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
    FThread = std::thread([this] { Run(); });
}

OfferAnswerer::~OfferAnswerer()
{
    if (!FConnection)
        return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
        app->removeEventFilter(this);
    }
    const char stop = 1;
    while (write(FStop[1], &stop, 1) < 0 && errno == EINTR) {
    }
    FThread.join();
    close(FStop[0]);
    close(FStop[1]);
    xcb_disconnect(FConnection);
}

void OfferAnswerer::SetReady(std::optional<Ready> ready)
{
    std::lock_guard<std::mutex> lock(FLock);
    FReady = std::move(ready);
}

void OfferAnswerer::Unready()
{
    std::lock_guard<std::mutex> lock(FLock);
    FReady.reset();
}

void OfferAnswerer::TakeIn()
{
    if (FTakingIn)
        return;
    FTakingIn = true;
    // Handed on one at a time, also past a sink that throws.
    struct Done {
        bool& taking;
        ~Done() { taking = false; }
    } done { FTakingIn };
    for (;;) {
        Came came;
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FCame.empty())
                break;
            came = FCame.front();
            FCame.pop_front();
        }
        FSink(came.event, came.answered);
    }
}

// Whatever the window thread handles comes as an event of Qt's or an X event
// of Qt's connection; from the first of them on the text may change. What
// came to the holding connection before is handled first, so that nothing
// the window thread does after a paste has its text finds the paste not yet
// judged (a quit right after the paste, say).
bool OfferAnswerer::eventFilter(QObject*, QEvent*)
{
    Unready();
    TakeIn();
    return false;
}

bool OfferAnswerer::nativeEventFilter(const QByteArray&, void*, qintptr*)
{
    Unready();
    TakeIn();
    return false;
}

OfferAnswerer::Answer OfferAnswerer::TryAnswer(const xcb_selection_request_event_t& request, std::uint64_t& offer)
{
    const bool text = std::find(std::begin(FTextTargets), std::end(FTextTargets), request.target)
        != std::end(FTextTargets);
    if (request.selection != FClipboard || (!text && request.target != FTargets))
        return Answer::None;
    // Held while answering: the window thread waits for the answer to be out
    // before it handles anything that could change the text.
    std::lock_guard<std::mutex> lock(FLock);
    if (!FReady)
        return Answer::None;
    // The owner refuses a read with a time from before its ownership.
    if (request.time != XCB_CURRENT_TIME && (FReady->ownedSince == 0 || request.time < FReady->ownedSince))
        return Answer::None;
    if (!text) {
        SendAtoms(FConnection, request, FListed);
        return Answer::Targets;
    }
    SendText(FConnection, request, FReady->text);
    offer = FReady->offer;
    return Answer::Text;
}

void OfferAnswerer::Run()
{
    pollfd waits[2] = { { xcb_get_file_descriptor(FConnection), POLLIN, 0 }, { FStop[0], POLLIN, 0 } };
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
            const int type = event->response_type & 0x7f;
            // Errors (a reader gone before its answer) need nothing.
            std::uint64_t offer = 0;
            const Answer answer = type == XCB_SELECTION_REQUEST
                ? TryAnswer(*reinterpret_cast<const xcb_selection_request_event_t*>(event), offer)
                : Answer::None;
            // A list of targets is no read of the text.
            if (answer != Answer::Targets && (type == XCB_SELECTION_REQUEST || type == XCB_SELECTION_CLEAR)) {
                Came came;
                std::memcpy(&came.event, event, sizeof came.event);
                if (answer == Answer::Text)
                    came.answered = offer;
                bool first = false;
                {
                    std::lock_guard<std::mutex> lock(FLock);
                    first = FCame.empty();
                    FCame.push_back(came);
                }
                // The window thread takes it in before anything else it
                // handles; this wakes it should nothing else come.
                if (first)
                    QMetaObject::invokeMethod(this, [this] { TakeIn(); }, Qt::QueuedConnection);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(FConnection))
            return;
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[1].revents != 0)
            return;
    }
}

} // namespace morunata
