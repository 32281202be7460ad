/*
 * Watches and sets the clipboard selection of a Wayland seat through one of two data-control
 * protocols. CreateDataControl picks the protocol and Bind wraps its manager in a Control, which
 * asks for the seat's device and listens to it. An incoming offer waits in FLast, collecting its
 * types, until a selection event claims it and passes it to the handler. In the other direction a
 * Source announces its types and answers requests for data through its callbacks. Listeners
 * receive the wrapping object as a raw pointer, and the wrappers destroy their protocol objects
 * when they go.
 */
#include "wayland/data_control.h"

#include "ext-data-control-v1-client.h"
#include "wayland/wayland_connection.h"
#include "wlr-data-control-unstable-v1-client.h"

#include <algorithm>
#include <unistd.h>
#include <wayland-client.h>

namespace morunata {

// The match is exact: "text/plain" is not found in an offer that lists only
// "text/plain;charset=utf-8".
bool DataOffer::Offers(const std::string& mimeType) const
{
    return std::find(FMimeTypes.begin(), FMimeTypes.end(), mimeType) != FMimeTypes.end();
}

namespace {

// The two protocols differ only in their prefix; a traits struct per
// protocol names its generated types and functions, and one template below
// implements both.
#define MORUNATA_DATA_CONTROL_TRAITS(Traits, prefix, version)                                                          \
    struct Traits {                                                                                                    \
        static constexpr const char* kName = #prefix "_manager_v1";                                                    \
        static constexpr std::uint32_t kVersion = version;                                                             \
        using Manager = prefix##_manager_v1;                                                                           \
        using Device = prefix##_device_v1;                                                                             \
        using Source = prefix##_source_v1;                                                                             \
        using Offer = prefix##_offer_v1;                                                                               \
        using DeviceListener = prefix##_device_v1_listener;                                                            \
        using SourceListener = prefix##_source_v1_listener;                                                            \
        using OfferListener = prefix##_offer_v1_listener;                                                              \
        static const wl_interface* ManagerInterface() { return &prefix##_manager_v1_interface; }                       \
        static Device* GetDevice(Manager* m, wl_seat* seat) { return prefix##_manager_v1_get_data_device(m, seat); }   \
        static Source* CreateSource(Manager* m) { return prefix##_manager_v1_create_data_source(m); }                  \
        static void DestroyManager(Manager* m) { prefix##_manager_v1_destroy(m); }                                     \
        static void ListenDevice(Device* d, const DeviceListener* l, void* data)                                       \
        {                                                                                                              \
            prefix##_device_v1_add_listener(d, l, data);                                                               \
        }                                                                                                              \
        static void SetSelection(Device* d, Source* s) { prefix##_device_v1_set_selection(d, s); }                     \
        static void DestroyDevice(Device* d) { prefix##_device_v1_destroy(d); }                                        \
        static void ListenSource(Source* s, const SourceListener* l, void* data)                                       \
        {                                                                                                              \
            prefix##_source_v1_add_listener(s, l, data);                                                               \
        }                                                                                                              \
        static void OfferType(Source* s, const char* type) { prefix##_source_v1_offer(s, type); }                      \
        static void DestroySource(Source* s) { prefix##_source_v1_destroy(s); }                                        \
        static void ListenOffer(Offer* o, const OfferListener* l, void* data)                                          \
        {                                                                                                              \
            prefix##_offer_v1_add_listener(o, l, data);                                                                \
        }                                                                                                              \
        static void Receive(Offer* o, const char* type, int fd) { prefix##_offer_v1_receive(o, type, fd); }            \
        static void DestroyOffer(Offer* o) { prefix##_offer_v1_destroy(o); }                                           \
    };

// The prefix is pasted into each generated name, so here Manager is ext_data_control_manager_v1
// and kName is that same name as text.
MORUNATA_DATA_CONTROL_TRAITS(ExtTraits, ext_data_control, 1)
// Version 2 only adds the primary selection, which is ignored.
MORUNATA_DATA_CONTROL_TRAITS(WlrTraits, zwlr_data_control, 2)
#undef MORUNATA_DATA_CONTROL_TRAITS

template <class P> class Offer : public DataOffer {
public:
    explicit Offer(typename P::Offer* offer)
        : FOffer(offer)
    {
        // The listener has to be in place before the next event is dispatched, because the type
        // events follow right after the offer and libwayland drops events for an object without a
        // listener.
        P::ListenOffer(FOffer, &kListener, this);
    }
    ~Offer() override { P::DestroyOffer(FOffer); }
    // The listener keeps the address of this object, so a copy would leave events going to the
    // first one and destroy the proxy twice.
    Offer(const Offer&) = delete;
    Offer& operator=(const Offer&) = delete;

    // libwayland duplicates the descriptor when it queues the request, so the caller may close its
    // own copy afterwards. The owner sees the request only once the connection has been flushed.
    void Receive(const std::string& mimeType, int fd) override { P::Receive(FOffer, mimeType.c_str(), fd); }

    typename P::Offer* Proxy() const { return FOffer; }

private:
    static void OnOffer(void* data, typename P::Offer*, const char* mimeType)
    {
        // One event arrives per type, so the list grows in the order in which the compositor sends
        // them.
        static_cast<Offer*>(data)->FMimeTypes.emplace_back(mimeType);
    }

    static inline const typename P::OfferListener kListener = { &Offer::OnOffer };
    typename P::Offer* FOffer;
};

template <class P> class Source : public DataSource {
public:
    Source(typename P::Source* source, const std::vector<std::string>& mimeTypes, DataSourceCallbacks callbacks)
        : FSource(source)
        , FCallbacks(std::move(callbacks))
    {
        // The protocol accepts types only until the source becomes the selection, so they are all
        // announced here, before a caller can get hold of the source.
        for (const std::string& type : mimeTypes)
            P::OfferType(FSource, type.c_str());
        P::ListenSource(FSource, &kListener, this);
    }
    ~Source() override { P::DestroySource(FSource); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    typename P::Source* Proxy() const { return FSource; }

private:
    static void OnSend(void* data, typename P::Source*, const char* mimeType, int32_t fd)
    {
        auto* self = static_cast<Source*>(data);
        // Without a callback nobody else would close fd, and the program that is pasting would
        // wait for an end of file that does not come.
        if (self->FCallbacks.onSend)
            self->FCallbacks.onSend(mimeType, fd);
        else
            ::close(fd);
    }
    // The callback may destroy this source; nothing touches it afterwards.
    static void OnCancelled(void* data, typename P::Source*)
    {
        auto* self = static_cast<Source*>(data);
        if (self->FCallbacks.onCancelled)
            self->FCallbacks.onCancelled();
    }

    // The entries are matched by position with the protocol's events: send, then cancelled.
    static inline const typename P::SourceListener kListener = { &Source::OnSend, &Source::OnCancelled };
    typename P::Source* FSource;
    DataSourceCallbacks FCallbacks;
};

// Owns the manager and the device, and sends requests while being destroyed, so it has to go
// before the Wayland connection does.
template <class P> class Control : public DataControl {
public:
    Control(WaylandConnection& connection, typename P::Manager* manager)
        : FManager(manager)
    {
        // The seat must not be null; CreateDataControl checks that. The compositor reports the
        // current selection soon after this request, so the handler should be set before events
        // are dispatched: OnSelection discards an offer when there is no handler.
        FDevice = P::GetDevice(FManager, connection.Seat());
        P::ListenDevice(FDevice, &kListener, this);
    }
    ~Control() override
    {
        // Members are destroyed only after this body, so an unclaimed offer is released by hand to
        // go before its device and manager.
        FLast.reset();
        // The device is already null if OnFinished has run.
        if (FDevice)
            P::DestroyDevice(FDevice);
        P::DestroyManager(FManager);
    }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const char* Name() const override { return P::kName; }

    std::unique_ptr<DataSource> CreateSource(
        const std::vector<std::string>& mimeTypes, DataSourceCallbacks callbacks) override
    {
        // The caller owns the new source, which is not the selection until it is passed to
        // SetSelection.
        return std::make_unique<Source<P>>(P::CreateSource(FManager), mimeTypes, std::move(callbacks));
    }

    void SetSelection(DataSource* source) override
    {
        // Once the device has been withdrawn the request is dropped silently, and the caller is
        // not told.
        if (!FDevice)
            return;
        // The cast is unchecked: the source must come from CreateSource of the same protocol. The
        // protocol takes a source as selection only once, so each new selection needs a new
        // source.
        auto* own = static_cast<Source<P>*>(source);
        P::SetSelection(FDevice, own ? own->Proxy() : nullptr);
    }

private:
    // Each new offer comes just before the selection event that names it.
    static void OnDataOffer(void* data, typename P::Device*, typename P::Offer* offer)
    {
        // Wrapping the offer at once attaches its listener in time for the type events. An earlier
        // offer that was never claimed is released by this assignment.
        static_cast<Control*>(data)->FLast = std::make_shared<Offer<P>>(offer);
    }

    static void OnSelection(void* data, typename P::Device*, typename P::Offer* offer)
    {
        auto* self = static_cast<Control*>(data);
        std::shared_ptr<DataOffer> selection;
        // Only the offer announced last can be claimed. If the event names no offer, or one that
        // is not in FLast, selection stays null and the handler is told that the clipboard is
        // empty.
        if (offer && self->FLast && self->FLast->Proxy() == offer)
            selection = std::move(self->FLast);
        // Releases an offer that this event did not claim; after a successful move FLast is
        // already null.
        self->FLast.reset();
        // The handler receives the only reference, so the offer is destroyed as soon as the
        // handler and its copies let go of it.
        if (self->FOnSelection)
            self->FOnSelection(std::move(selection));
    }

    // The compositor withdrew the device (the seat went away).
    static void OnFinished(void* data, typename P::Device*)
    {
        auto* self = static_cast<Control*>(data);
        self->FLast.reset();
        // The object lives on without a device: no more selections are reported and SetSelection
        // does nothing. The manager is kept for the destructor.
        P::DestroyDevice(self->FDevice);
        self->FDevice = nullptr;
    }

    static void OnPrimarySelection(void* data, typename P::Device*, typename P::Offer*)
    {
        // Offers for the primary selection arrive through OnDataOffer as well, so FLast holds one
        // here. Dropping it destroys its proxy and keeps FLast for regular selections.
        static_cast<Control*>(data)->FLast.reset();
    }

    // The order must follow the protocol's events: data_offer, selection, finished,
    // primary_selection. At version 1 of the wlr protocol the last one is not sent.
    static inline const typename P::DeviceListener kListener
        = { &Control::OnDataOffer, &Control::OnSelection, &Control::OnFinished, &Control::OnPrimarySelection };
    typename P::Manager* FManager;
    typename P::Device* FDevice = nullptr;
    // Holds an offer only from its data_offer event until the next selection event, primary
    // selection or finish.
    std::shared_ptr<Offer<P>> FLast;
};

template <class P>
std::unique_ptr<DataControl> Bind(WaylandConnection& connection, std::uint32_t name, std::uint32_t version)
{
    // Binding above the advertised version is a protocol error, and above kVersion there could be
    // events without a listener. With kVersion 2, an advertised 1 binds 1 and an advertised 3
    // binds 2.
    auto* manager = static_cast<typename P::Manager*>(
        wl_registry_bind(connection.Registry(), name, P::ManagerInterface(), std::min(version, P::kVersion)));
    return std::make_unique<Control<P>>(connection, manager);
}

} // namespace

std::unique_ptr<DataControl> CreateDataControl(WaylandConnection& connection)
{
    // The device belongs to a seat, so the connection must have found its seat before this call.
    if (!connection.Seat())
        return nullptr;
    // A registry name of 0 counts as not offered. The ext protocol is tried first and wins when
    // both are present.
    if (const WaylandConnection::Global& ext = connection.ExtDataControl(); ext.name)
        return Bind<ExtTraits>(connection, ext.name, ext.version);
    if (const WaylandConnection::Global& wlr = connection.WlrDataControl(); wlr.name)
        return Bind<WlrTraits>(connection, wlr.name, wlr.version);
    return nullptr;
}

} // namespace morunata
