#include "wayland_paste_server.h"

#include "data_control.h"
#include "pipe_transfer.h"
#include "report_later.h"
#include "wayland_connection.h"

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
    WaylandConnection& connection, DataControl& control, std::string marker, PasteCallbacks callbacks)
    : FConnection(connection)
    , FControl(control)
    , FMarker(std::move(marker))
    , FCallbacks(std::move(callbacks))
{
    FReoffer.setSingleShot(true);
    FReoffer.setInterval(kReofferDelayMs);
    connect(&FReoffer, &QTimer::timeout, this, [this] {
        // Stopped since the last paste: no new offer, and the old one goes.
        std::optional<std::string> next = Answer();
        if (next)
            OfferText();
        else
            Withdraw();
    });
}

WaylandPasteServer::~WaylandPasteServer()
{
    FReoffer.stop();
    Withdraw();
}

void WaylandPasteServer::OfferText()
{
    FReoffer.stop();
    FRendered = false;
    FRenderedText.reset();
    std::vector<std::string> types(std::begin(kOfferedTypes), std::end(kOfferedTypes));
    types.push_back(FMarker);
    const std::uint64_t serial = ++FSerial;
    // The source before goes; a paste it is still writing keeps its pipe.
    FSource = FControl.CreateSource(types,
        { [this, serial](const std::string& type, int fd) { Send(serial, type, fd); },
            [this, serial] {
                // Someone else owns the selection now.
                if (serial == FSerial)
                    FSource.reset();
            } });
    FControl.SetSelection(FSource.get());
    FOffered.start();
    FConnection.Flush();
}

void WaylandPasteServer::Withdraw()
{
    if (!FSource)
        return;
    FSource.reset();
    FConnection.Flush();
}

// onPeek's text, or nothing when it throws (reported once the event is done).
std::optional<std::string> WaylandPasteServer::Answer()
{
    try {
        return FCallbacks.onPeek ? FCallbacks.onPeek() : std::nullopt;
    } catch (...) {
        ReportLater(std::current_exception());
        return std::nullopt;
    }
}

void WaylandPasteServer::Send(std::uint64_t serial, const std::string& mimeType, int fd)
{
    std::optional<std::string> text;
    if (serial != FSerial || !FSource) {
        ::close(fd);
        return;
    }
    const qint64 after = FOffered.elapsed();
    if (FRendered) {
        text = FRenderedText;
    } else if (after < kEagerReadMs) {
        qCDebug(lcWaylandPaste, "read of %s %lld ms after the offer: not a paste", mimeType.c_str(),
            static_cast<long long>(after));
        text = Answer();
    } else {
        qCDebug(lcWaylandPaste, "paste of %s %lld ms after the offer", mimeType.c_str(), static_cast<long long>(after));
        try {
            text = FCallbacks.onRender ? FCallbacks.onRender() : std::nullopt;
        } catch (...) {
            ReportLater(std::current_exception());
            text.reset();
        }
        FRendered = true;
        FRenderedText = text;
        if (text)
            FReoffer.start();
    }
    if (!text) {
        // Not playing any more: the paste gets nothing and the offer goes.
        ::close(fd);
        if (!FReoffer.isActive())
            Withdraw();
        return;
    }
    auto* writer = new PipeWriter(fd, std::move(*text), kStallTimeoutMs, this);
    connect(writer, &PipeWriter::Finished, writer, &QObject::deleteLater);
}

} // namespace morunata
