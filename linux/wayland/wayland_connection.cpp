/*
 * Opens a Wayland connection, collects the globals in one roundtrip and then lets Qt's event loop
 * drive it. Socket activity leads to ReadEvents, which reads, dispatches and flushes; the
 * dispatcher's aboutToBlock leads to Flush. An error on either path or in Roundtrip ends in Break,
 * which sets FBroken, and the methods that use the display test that flag first.
 */
#include "wayland/wayland_connection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <wayland-client.h>

namespace morunata {

namespace {
const wl_registry_listener kRegistryListener = {
    &WaylandConnection::OnGlobal,
    &WaylandConnection::OnGlobalRemove,
};
} // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::Connect()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // The globals arrive as events, so Seat() and the data-control getters hold nothing until this
    // roundtrip has dispatched OnGlobal.
    if (!connection->Roundtrip())
        return nullptr;
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display)
    : FDisplay(display)
{
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &kRegistryListener, this);
    FNotifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(FDisplay), QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &WaylandConnection::ReadEvents);
    // Requests made while handling any event go out before the loop sleeps.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &WaylandConnection::Flush);
}

WaylandConnection::~WaylandConnection()
{
    // The notifier watches the display's descriptor, so it goes before wl_display_disconnect
    // closes that; the proxies go before the display they belong to.
    FNotifier.reset();
    if (FSeat)
        wl_seat_destroy(FSeat);
    if (FRegistry)
        wl_registry_destroy(FRegistry);
    wl_display_disconnect(FDisplay);
}

bool WaylandConnection::Roundtrip()
{
    if (FBroken)
        return false;
    if (wl_display_roundtrip(FDisplay) < 0) {
        Break();
        return false;
    }
    return true;
}

void WaylandConnection::Flush()
{
    if (FBroken)
        return;
    // Events may sit in the queue with nothing left to read on the socket, and then the notifier
    // does not report them. Requests made by their handlers leave with the flush below, where
    // EAGAIN means a full socket buffer: the rest stays queued for a later Flush.
    DispatchPending();
    if (!FBroken && wl_display_flush(FDisplay) < 0 && errno != EAGAIN)
        Break();
}

void WaylandConnection::DispatchPending()
{
    if (!FBroken && wl_display_dispatch_pending(FDisplay) < 0)
        Break();
}

// A socket closed at the other end stays readable: left on, the notifier
// would wake the loop for ever.
void WaylandConnection::Break()
{
    FBroken = true;
    if (FNotifier)
        FNotifier->setEnabled(false);
    const int error = wl_display_get_error(FDisplay);
    const QString why = QString::fromLocal8Bit(std::strerror(error ? error : EPIPE));
    std::fprintf(stderr, "morunata: the Wayland connection broke: %s\n", qPrintable(why));
    emit Broke(why);
}

void WaylandConnection::ReadEvents()
{
    if (FBroken)
        return;
    // Events already queued are dispatched first; then the socket is read
    // once (it is readable, so this does not wait).
    while (wl_display_prepare_read(FDisplay) != 0) {
        // A nonzero result means that the queue still holds events; libwayland permits no read
        // until they are dispatched.
        DispatchPending();
        if (FBroken)
            return;
    }
    if (wl_display_read_events(FDisplay) < 0) {
        Break();
        return;
    }
    DispatchPending();
    Flush();
}

void WaylandConnection::OnGlobal(
    void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* self = static_cast<WaylandConnection*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->FSeat) {
        self->FSeat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, "ext_data_control_manager_v1") == 0) {
        // Noted, not bound: name and version are what a later wl_registry_bind needs.
        self->FExtDataControl = { name, version };
    } else if (std::strcmp(interface, "zwlr_data_control_manager_v1") == 0) {
        self->FWlrDataControl = { name, version };
    }
}

// libwayland aborts on an event whose listener entry is null, so this has to exist although a
// removal changes nothing here.
void WaylandConnection::OnGlobalRemove(void*, wl_registry*, std::uint32_t) { }

} // namespace morunata
