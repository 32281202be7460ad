#include "wayland/wayland_paste_server.h"

#include "common/report_later.h"
#include "wayland/data_control.h"
#include "wayland/pipe_transfer.h"
#include "wayland/wayland_connection.h"

#include <QLoggingCategory>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWaylandPaste, "morunata.clipboard.paste", QtWarningMsg)

namespace morunata {

namespace {
// What an offer lists: the text types Wayland programs ask for, and the one
// XWayland asks for on behalf of an X11 paste.
const char* const kOfferedTypes[] = { "text/plain;charset=utf-8", "text/plain", "UTF8_STRING" };
} // namespace

WaylandPasteServer::WaylandPasteServer(
    WaylandConnection& connection, DataControl& control, std::string marker, TPasteSession& session)
    : FConnection(connection)
    , FControl(control)
    , FMarker(std::move(marker))
    , FSession(session)
{
}

WaylandPasteServer::~WaylandPasteServer()
{
    Withdraw();
}

bool WaylandPasteServer::Offer(std::uint64_t offer)
{
    std::vector<std::string> types(std::begin(kOfferedTypes), std::end(kOfferedTypes));
    types.push_back(FMarker);
    FOffer = offer;
    // The source before goes; a paste it is still writing keeps its pipe.
    FSource = FControl.CreateSource(types,
        { [this, offer](const std::string& type, int fd) { Send(offer, type, fd); },
            [this, offer] {
                // Someone else owns the selection now.
                if (offer != FOffer)
                    return;
                FSource.reset();
                TakenOver(offer);
            } });
    FControl.SetSelection(FSource.get());
    FConnection.Flush();
    qCDebug(lcWaylandPaste, "offer %llu made", static_cast<unsigned long long>(offer));
    return true;
}

void WaylandPasteServer::TakenOver(std::uint64_t offer)
{
    try {
        // A read names no reader here, nor does a new owner.
        FSession.TakenOver(offer, std::nullopt);
    } catch (...) {
        ReportLater(std::current_exception());
    }
}

void WaylandPasteServer::Withdraw()
{
    if (!FSource)
        return;
    qCDebug(lcWaylandPaste, "offer %llu withdrawn", static_cast<unsigned long long>(FOffer));
    FSource.reset();
    FConnection.Flush();
}

// A paste waits for its text with the user watching: it gets it at once,
// before the session counts the read and, when it is a paste, moves the play
// position and redraws the list. What the session serves for this read is
// what it peeks now; only a failure on its way changes that.
void WaylandPasteServer::Send(std::uint64_t offer, const std::string& mimeType, int fd)
{
    if (offer != FOffer || !FSource) {
        ::close(fd);
        return;
    }
    std::optional<std::string> peeked;
    std::optional<std::string> text;
    try {
        peeked = FSession.Peek(offer);
        if (peeked) {
            SendThroughPipe(fd, *peeked, kStallTimeoutMs, this);
            fd = -1;
        }
        // A read names no reader here: the session judges it by counting.
        text = FSession.ServeUnnamed(offer);
    } catch (...) {
        ReportLater(std::current_exception());
        text.reset();
    }
    const std::optional<Verdict> verdict = FSession.LastVerdict();
    qCDebug(lcWaylandPaste,
        "read %d of offer %llu as %s, %lld ms after it: %s; an offer gets %d reads when nobody pastes",
        FSession.Readers().ReadsOfOffer(), static_cast<unsigned long long>(offer), mimeType.c_str(),
        static_cast<long long>(FSession.Readers().MsSinceOffer()), verdict ? VerdictName(*verdict) : "after its paste",
        FSession.Readers().IdleReads());
    if (!text) {
        // Not playing any more: the paste gets nothing and the offer goes.
        if (fd >= 0)
            ::close(fd);
        Withdraw();
        return;
    }
    if (fd >= 0)
        SendThroughPipe(fd, std::move(*text), kStallTimeoutMs, this);
}

} // namespace morunata
