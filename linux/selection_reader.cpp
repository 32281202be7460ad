/*
 * Reads the CLIPBOARD selection over an X connection of its own, opened at first use, and blocks
 * the caller until the owner answers, changes or runs out of time. A read asks the owner to
 * convert the selection into a property of a hidden window, waits for the notice, then fetches the
 * property, in one go or as INCR pieces. Ownership changes seen while waiting or draining raise a
 * counter; Generation() marks the count that later reads are held to, so data of a newer copy is
 * not taken for the announced one.
 */
#include "selection_reader.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <xcb/xfixes.h>

namespace morunata {

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Property data is fetched in pieces of this many 32-bit units.
constexpr std::uint32_t kPieceUnits = 1u << 20;

} // namespace

SelectionReader::SelectionReader() = default;

SelectionReader::~SelectionReader()
{
    if (FConnection)
        xcb_disconnect(FConnection);
}

bool SelectionReader::Connected()
{
    if (FTried)
        return FConnection != nullptr;
    // Set before the attempt, so a failed connection is not tried again. The Atom() calls below
    // also come back into this function, and the flag together with FConnection lets them pass at
    // once.
    FTried = true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    FConnection = c;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    FWindow = xcb_generate_id(c);
    // Without property events on this window the pieces of an INCR transfer would go unnoticed.
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, FWindow, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    FClipboard = Atom("CLIPBOARD");
    FProperty = Atom("MORUNATA_SELECTION");
    FTargets = Atom("TARGETS");
    FIncr = Atom("INCR");

    // XFixes tells at once when the owner goes away in the middle of a read.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (ext && ext->present) {
        Reply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        if (version) {
            FHasXFixes = true;
            FXFixesEvent = ext->first_event;
            xcb_xfixes_select_selection_input(c, FWindow, FClipboard,
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
    }
    xcb_flush(c);
    return true;
}

std::uint32_t SelectionReader::Atom(const char* name)
{
    if (!Connected())
        return 0;
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        FConnection, xcb_intern_atom(FConnection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

std::uint32_t SelectionReader::Owner()
{
    if (!Connected())
        return 0;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(FConnection, xcb_get_selection_owner(FConnection, FClipboard), nullptr));
    return reply ? reply->owner : 0;
}

SelectionReader::Result SelectionReader::Fail(Outcome outcome)
{
    // Whatever the owner still writes belongs to a transfer we gave up.
    xcb_delete_property(FConnection, FWindow, FProperty);
    xcb_flush(FConnection);
    return { outcome, {}, 0 };
}

// Returns the awaited event, which the caller must free, or null. On null, interrupted tells why:
// Failed for a timeout, a lost connection or a vanished owner, Superseded for a new owner. Other
// events are dropped on the way.
xcb_generic_event_t* SelectionReader::Wait(int type, std::int64_t deadlineMs, Outcome& interrupted)
{
    interrupted = Outcome::Failed;
    for (;;) {
        xcb_generic_event_t* event = xcb_poll_for_event(FConnection);
        if (!event) {
            if (xcb_connection_has_error(FConnection))
                return nullptr;
            std::int64_t left = deadlineMs - NowMs();
            if (left <= 0)
                return nullptr;
            // Sleeps no longer than the time left; whatever ends the sleep, the loop looks for an
            // event first and then checks the deadline again.
            pollfd fd { xcb_get_file_descriptor(FConnection), POLLIN, 0 };
            ::poll(&fd, 1, static_cast<int>(left));
            continue;
        }
        // The top bit marks events sent by another client, as selection notices are; it is masked
        // off so that they compare equal to the plain type.
        int got = event->response_type & 0x7f;
        if (NoteChange(event)) {
            std::free(event);
            // The owner went away (no owner now) or another one took over.
            interrupted = FLastOwner == XCB_NONE ? Outcome::Failed : Outcome::Superseded;
            return nullptr;
        }
        if (got == type && type == XCB_SELECTION_NOTIFY
            && reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor == FWindow)
            return event;
        if (got == type && type == XCB_PROPERTY_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            // Our own deletions raise property events too, with the state "deleted"; only a new
            // value means that the owner wrote something.
            if (notify->window == FWindow && notify->atom == FProperty && notify->state == XCB_PROPERTY_NEW_VALUE)
                return event;
        }
        std::free(event);
    }
}

bool SelectionReader::ReadProperty(std::string& bytes, std::uint32_t& type)
{
    bytes.clear();
    std::uint32_t offset = 0;
    for (;;) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(FConnection,
            xcb_get_property(FConnection, 0, FWindow, FProperty, XCB_GET_PROPERTY_TYPE_ANY, offset, kPieceUnits),
            nullptr));
        if (!reply)
            return false;
        type = reply->type;
        int length = xcb_get_property_value_length(reply.get());
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(length > 0 ? length : 0));
        if (reply->bytes_after == 0)
            break;
        // The offset counts 32-bit units, not bytes: a full piece of 4194304 bytes moves it on by
        // 1048576. The property stays in place until its last piece is fetched.
        offset += static_cast<std::uint32_t>(length) / 4;
    }
    // Deleting the property asks an INCR owner for the next piece.
    xcb_delete_property(FConnection, FWindow, FProperty);
    xcb_flush(FConnection);
    return true;
}

SelectionReader::Result SelectionReader::Read(std::uint32_t target)
{
    if (!Connected() || target == 0)
        return {};
    std::uint32_t owner = Owner();
    Drain(); // the round trip above brought every change before it
    // The owner changed after the last Generation() call, so its data would not be that of the
    // noticed copy. Before the first such call there is nothing to compare with and the read goes
    // ahead.
    if (FHasAtHand && FGeneration != FAtHand)
        return { owner ? Outcome::Superseded : Outcome::Failed, {}, 0 };
    if (owner == XCB_NONE)
        return {};

    xcb_delete_property(FConnection, FWindow, FProperty);
    xcb_convert_selection(FConnection, FWindow, FClipboard, target, FProperty, XCB_CURRENT_TIME);
    xcb_flush(FConnection);

    Outcome interrupted;
    xcb_generic_event_t* event = Wait(XCB_SELECTION_NOTIFY, NowMs() + kTimeoutMs, interrupted);
    if (!event)
        return Fail(interrupted);
    xcb_atom_t property = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
    std::free(event);
    if (property == XCB_NONE)
        return { Outcome::Refused, {}, 0 };

    Result result { Outcome::Data, {}, 0 };
    if (!ReadProperty(result.bytes, result.type))
        return Fail(Outcome::Failed);
    // The first INCR property only announces the transfer, so its content is discarded below;
    // ReadProperty has already deleted it, which tells the owner to start.
    if (result.type != FIncr)
        return result;

    // INCR: the owner sends pieces, each after we deleted the one before,
    // and an empty piece at the end.
    std::string piece;
    std::uint32_t pieceType = 0;
    result.bytes.clear();
    result.type = 0;
    for (;;) {
        // The deadline is renewed for each piece, so a large transfer may take longer than
        // kTimeoutMs in all while the owner keeps sending.
        event = Wait(XCB_PROPERTY_NOTIFY, NowMs() + kTimeoutMs, interrupted);
        if (!event)
            return Fail(interrupted);
        std::free(event);
        if (!ReadProperty(piece, pieceType))
            return Fail(Outcome::Failed);
        // The type stays that of the last piece with content; a transfer that ends at once gives
        // Data with no bytes and type 0.
        if (piece.empty())
            return result;
        result.type = pieceType;
        result.bytes += piece;
    }
}

// Counts a change of the clipboard's owner and remembers the new one, which Wait() uses to choose
// its outcome. Returns false for every other event; the caller still frees the event either way.
bool SelectionReader::NoteChange(const xcb_generic_event_t* event)
{
    if (!FHasXFixes || (event->response_type & 0x7f) != FXFixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    auto* change = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (change->selection != FClipboard)
        return false;
    ++FGeneration;
    FLastOwner = change->owner;
    return true;
}

void SelectionReader::Drain()
{
    // Takes only events already read from the socket, so a round trip such as Owner() must come
    // first.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(FConnection)) {
        NoteChange(event);
        std::free(event);
    }
}

std::uint64_t SelectionReader::Generation()
{
    if (!Connected() || !FHasXFixes)
        return ++FGeneration; // nothing to compare with: every notice counts
    Owner(); // the round trip: every change before it has been reported
    Drain();
    // Later reads are held to this count: if it is 7 here and another program then copies, the
    // count becomes 8 and reads are turned down until this method is called again.
    FAtHand = FGeneration;
    FHasAtHand = true;
    return FGeneration;
}

SelectionReader::Outcome SelectionReader::Targets(std::vector<std::uint32_t>& targets)
{
    targets.clear();
    Result r = Read(FTargets);
    if (r.outcome == Outcome::Data) {
        // A target is a 4-byte atom and an incomplete one at the end is dropped: 10 bytes give 2
        // targets.
        targets.resize(r.bytes.size() / 4);
        if (!targets.empty())
            std::memcpy(targets.data(), r.bytes.data(), targets.size() * 4);
    }
    return r.outcome;
}

} // namespace morunata
