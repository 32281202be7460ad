#include "x11/selection_reader.h"

#include "x11/xcb_connection.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <xcb/xfixes.h>

Q_LOGGING_CATEGORY(lcRead, "morunata.clipboard.read", QtWarningMsg)

namespace morunata {

namespace {

// Property data is fetched in pieces of this many 32-bit units.
constexpr std::uint32_t kPieceUnits = 1u << 20;

} // namespace

SelectionReader::SelectionReader(OwnerProc onOwnerChange, std::size_t maxBytes, int timeoutMs)
    : FOnOwnerChange(std::move(onOwnerChange))
    , FMaxBytes(maxBytes)
{
    FDeadline.setSingleShot(true);
    FDeadline.setInterval(timeoutMs);
    connect(&FDeadline, &QTimer::timeout, this, [this] {
        if (Reading()) {
            qCDebug(lcRead, "the owner did not answer in time");
            Finish(Outcome::Failed);
        }
    });

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        qCWarning(lcRead, "cannot open a connection to the X server");
        return;
    }
    FConnection = c;
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::vector<std::uint32_t> atoms = Atoms({ "CLIPBOARD", "MORUNATA_SELECTION", "INCR" });
    FClipboard = atoms[0];
    FProperty = atoms[1];
    FIncr = atoms[2];

    // XFixes tells of every new owner, and at once when one goes away.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    XcbReply<xcb_xfixes_query_version_reply_t> version(
        ext && ext->present ? xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr) : nullptr);
    if (version) {
        FXFixesEvent = ext->first_event;
        xcb_xfixes_select_selection_input(c, FRoot, FClipboard,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    } else {
        qCWarning(lcRead, "the X server lacks XFixes: copies cannot be seen");
    }
    xcb_flush(c);
    FNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &SelectionReader::Process);
}

SelectionReader::~SelectionReader()
{
    *FAlive = false;
    FNotifier.reset();
    if (FConnection)
        xcb_disconnect(FConnection);
}

std::vector<std::uint32_t> SelectionReader::Atoms(std::initializer_list<const char*> names)
{
    if (!FConnection)
        return std::vector<std::uint32_t>(names.size(), 0);
    std::vector<xcb_atom_t> atoms = InternAtoms(FConnection, names);
    // Waiting for the replies may have queued events that the socket no
    // longer shows.
    QMetaObject::invokeMethod(this, &SelectionReader::Process, Qt::QueuedConnection);
    return { atoms.begin(), atoms.end() };
}

std::uint32_t SelectionReader::SelectionOwner(std::uint32_t selection)
{
    if (!FConnection || selection == 0)
        return 0;
    XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(FConnection, xcb_get_selection_owner(FConnection, selection), nullptr));
    QMetaObject::invokeMethod(this, &SelectionReader::Process, Qt::QueuedConnection);
    return reply ? reply->owner : 0;
}

bool SelectionReader::SameClient(std::uint32_t a, std::uint32_t b) const
{
    if (!FConnection || !a || !b)
        return false;
    const std::uint32_t mask = xcb_get_setup(FConnection)->resource_id_mask;
    return (a & ~mask) == (b & ~mask);
}

void SelectionReader::Read(std::uint32_t target, std::uint32_t time, DoneProc done)
{
    Cancel();
    FDone = std::move(done);
    FStep = Step::Answer;
    FResult = {};
    if (!FConnection || xcb_connection_has_error(FConnection) || target == 0) {
        FDeadline.start(0); // fails from the event loop, as every read ends
        return;
    }
    FRequestor = xcb_generate_id(FConnection);
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FRequestor, FRoot, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_convert_selection(FConnection, FRequestor, FClipboard, target, FProperty, time);
    xcb_flush(FConnection);
    FDeadline.start();
}

void SelectionReader::Cancel()
{
    FDeadline.stop();
    FDone = nullptr;
    FResult = {};
    if (FRequestor) {
        // WORKAROUND: an owner still writing to the window of a read given up
        // gets an error, as it would from any reader that quit mid-transfer;
        // a window kept for it could mix its late pieces into a later read.
        xcb_destroy_window(FConnection, FRequestor);
        xcb_flush(FConnection);
        FRequestor = 0;
    }
}

void SelectionReader::Finish(Result result)
{
    DoneProc done = std::move(FDone);
    Cancel();
    if (done)
        done(std::move(result));
}

void SelectionReader::Process()
{
    if (!FConnection)
        return;
    std::shared_ptr<bool> alive = FAlive;
    // A callback may run a nested event loop; the socket waits meanwhile.
    FNotifier->setEnabled(false);
    while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
        Handle(event);
        std::free(event);
        if (!*alive)
            return;
    }
    if (xcb_connection_has_error(FConnection)) {
        qCWarning(lcRead, "the connection to the X server broke");
        if (Reading())
            Finish(Outcome::Failed);
        return; // the socket stays unwatched: nothing more can come
    }
    FNotifier->setEnabled(true);
    if (!FChanges.empty()) {
        std::vector<OwnerChange> changes;
        changes.swap(FChanges);
        if (FOnOwnerChange)
            FOnOwnerChange(changes);
    }
}

void SelectionReader::Handle(const xcb_generic_event_t* event)
{
    int type = event->response_type & 0x7f;
    if (type == 0)
        return; // an error: most likely about the window of a read given up
    if (FXFixesEvent && type == FXFixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        auto* change = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (change->selection != FClipboard)
            return;
        // Whatever answer is still to come belongs to the owner before.
        bool interrupted = Reading();
        Cancel();
        FChanges.push_back({ change->owner, change->timestamp, interrupted });
        return;
    }
    if (!FRequestor)
        return;
    if (type == XCB_SELECTION_NOTIFY && FStep == Step::Answer) {
        auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (notify->requestor == FRequestor && notify->selection == FClipboard)
            Answered(notify);
    } else if (type == XCB_PROPERTY_NOTIFY && FStep == Step::Pieces) {
        auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == FRequestor && notify->atom == FProperty && notify->state == XCB_PROPERTY_NEW_VALUE)
            PieceArrived();
    }
}

SelectionReader::Outcome SelectionReader::TakeProperty(Result& into)
{
    std::uint32_t offset = 0;
    for (;;) {
        // Deleted by the server with its last piece, which for an INCR
        // transfer asks the owner for the next one.
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(FConnection,
            xcb_get_property(FConnection, 1, FRequestor, FProperty, XCB_GET_PROPERTY_TYPE_ANY, offset, kPieceUnits),
            nullptr));
        if (!reply)
            return Outcome::Failed;
        int length = xcb_get_property_value_length(reply.get());
        std::size_t size = static_cast<std::size_t>(length > 0 ? length : 0);
        if (into.bytes.size() + size + reply->bytes_after > FMaxBytes)
            return Outcome::TooBig;
        if (size > 0 || into.bytes.empty()) {
            into.type = reply->type;
            into.format = reply->format;
        }
        into.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), size);
        if (reply->bytes_after == 0)
            break;
        offset += static_cast<std::uint32_t>(size / 4);
    }
    xcb_flush(FConnection);
    return Outcome::Data;
}

void SelectionReader::Answered(const xcb_selection_notify_event_t* event)
{
    if (event->property == XCB_NONE) {
        Finish(Outcome::Refused);
        return;
    }
    Result answer { Outcome::Data, {}, 0, 0 };
    Outcome taken = TakeProperty(answer);
    if (taken != Outcome::Data) {
        Finish(taken);
        return;
    }
    if (answer.type != FIncr || FIncr == 0) {
        Finish(std::move(answer));
        return;
    }
    // INCR: the owner announced a lower bound of the size and now sends
    // pieces, each once we deleted the one before, and an empty one last.
    std::uint32_t announced = 0;
    if (answer.bytes.size() >= sizeof announced)
        std::memcpy(&announced, answer.bytes.data(), sizeof announced);
    if (announced > FMaxBytes) {
        Finish(Outcome::TooBig);
        return;
    }
    FStep = Step::Pieces;
    FResult = { Outcome::Data, {}, 0, 0 };
    FResult.bytes.reserve(announced);
    FDeadline.start();
}

void SelectionReader::PieceArrived()
{
    std::size_t before = FResult.bytes.size();
    Result piece { Outcome::Data, std::move(FResult.bytes), FResult.type, FResult.format };
    Outcome taken = TakeProperty(piece);
    if (taken != Outcome::Data) {
        Finish(taken);
        return;
    }
    FResult = std::move(piece);
    if (FResult.bytes.size() == before) {
        Finish(std::move(FResult));
        return;
    }
    FDeadline.start(); // the owner is alive: it has as long again for the next
}

} // namespace morunata
