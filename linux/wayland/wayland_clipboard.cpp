#include "wayland/wayland_clipboard.h"

#include "clip/clip_text.h"
#include "common/qt_timer.h"
#include "common/report_later.h"
#include "wayland/data_control.h"
#include "wayland/pipe_transfer.h"
#include "wayland/wayland_connection.h"
#include "wayland/wayland_paste_server.h"

#include <QByteArray>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

namespace morunata {
namespace {

const char* const kCannotOpen = "クリップボードを開くことができません";
// The mark that password managers put next to a secret they copy.
const char* const kPasswordHint = "x-kde-passwordManagerHint";

// Text types, best first. STRING and TEXT (from X11 programs, relayed by the
// compositor) carry Latin-1.
struct TextType {
    const char* name;
    bool latin1;
};
constexpr TextType kTextTypes[] = {
    { "text/plain;charset=utf-8", false },
    { "UTF8_STRING", false },
    { "text/plain", false },
    { "STRING", true },
    { "TEXT", true },
};

// Limits of one read: a copying program that stops writing for this long,
// or writes more than the clipboard holds, is given up.
constexpr int kOwnerSilenceMs = 5000;
constexpr PipeReader::Limits kReadLimits = { kOwnerSilenceMs, kMaxClipboardBytes };

// Runs a function once the compositor has answered a sync: by then every
// event it sent before has been dispatched. Dropping it cancels the call.
class AfterPendingEvents {
public:
    AfterPendingEvents(WaylandConnection& connection, std::function<void()> then)
        : FCallback(wl_display_sync(connection.Display()))
        , FThen(std::move(then))
    {
        wl_callback_add_listener(FCallback, &kListener, this);
    }
    ~AfterPendingEvents()
    {
        if (FCallback)
            wl_callback_destroy(FCallback);
    }
    AfterPendingEvents(const AfterPendingEvents&) = delete;
    AfterPendingEvents& operator=(const AfterPendingEvents&) = delete;

private:
    // The function may drop this object: nothing touches it afterwards.
    static void OnDone(void* data, wl_callback*, std::uint32_t)
    {
        auto* self = static_cast<AfterPendingEvents*>(data);
        wl_callback_destroy(self->FCallback);
        self->FCallback = nullptr;
        std::function<void()> then = std::move(self->FThen);
        then();
    }

    static inline const wl_callback_listener kListener = { &AfterPendingEvents::OnDone };
    wl_callback* FCallback;
    std::function<void()> FThen;
};

class WaylandClipboardSystem;

class WaylandClipWatcher : public TClipWatcher {
public:
    WaylandClipWatcher(WaylandClipboardSystem& system, TChangeProc onChange);
    ~WaylandClipWatcher() override;

    void Notify(const ClipChange& change);

private:
    WaylandClipboardSystem& FSystem;
    TChangeProc FOnChange;
};

class WaylandClipboardSystem : public QObject, public ClipboardSystem {
public:
    WaylandClipboardSystem(std::unique_ptr<WaylandConnection> connection, std::unique_ptr<DataControl> control)
        : FConnection(std::move(connection))
        , FControl(std::move(control))
        , FMarker("application/x-morunata-offer-" + std::to_string(::getpid()))
    {
        FControl->SetSelectionHandler([this](std::shared_ptr<DataOffer> offer) { SelectionChanged(std::move(offer)); });
        // The selection at start is no change: it is only taken note of.
        FStarting = true;
        FConnection->Roundtrip();
        FStarting = false;
    }

    ~WaylandClipboardSystem() override
    {
        FSettled.reset();
        FReader.reset();
        FOffer.reset();
    }

    std::unique_ptr<TClipWatcher> CreateClipWatcher(TChangeProc onChange) override
    {
        return std::make_unique<WaylandClipWatcher>(*this, std::move(onChange));
    }

    std::unique_ptr<TPasteServer> CreatePasteServer(TPasteSession& session) override
    {
        return std::make_unique<WaylandPasteServer>(*FConnection, *FControl, FMarker, session);
    }

    std::unique_ptr<TTimer> CreateTimer(TNotifyProc onTimeout) override
    {
        return std::make_unique<QtTimer>(std::move(onTimeout));
    }

    void SetWatcher(WaylandClipWatcher* watcher)
    {
        FWatcher = watcher;
        if (watcher)
            return;
        // Recording ended: a read under way is dropped.
        ++FGeneration;
        FSettled.reset();
        FReader.reset();
    }

private:
    void SelectionChanged(std::shared_ptr<DataOffer> offer)
    {
        ++FGeneration;
        FSettled.reset();
        FReader.reset();
        FOffer = std::move(offer);
        FNoticeAt
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
        // Nothing that others copy is read unless the program records.
        if (FStarting || !FWatcher)
            return;
        if (!FOffer) {
            ClipChange emptied;
            emptied.emptied = true;
            Notify(emptied);
            return;
        }
        if (FOffer->Offers(FMarker)) {
            ClipChange own;
            own.ownOffer = true;
            Notify(own);
            return;
        }
        const TextType* type = BestTextType();
        if (!type) {
            Notify({}); // an image, or nothing
            return;
        }
        if (!FOffer->Offers(kPasswordHint)) {
            ReadText(*type);
            return;
        }
        // A mark that cannot be read keeps the data out too: better one copy
        // missed than a password in the history file.
        Read(
            kPasswordHint,
            [this, type](std::string mark) {
                if (QByteArray::fromStdString(mark).trimmed() == "secret") {
                    Excluded();
                    return;
                }
                ReadText(*type);
            },
            [this] { Excluded(); });
    }

    const TextType* BestTextType() const
    {
        for (const TextType& t : kTextTypes)
            if (FOffer->Offers(t.name))
                return &t;
        return nullptr;
    }

    void Excluded()
    {
        ClipChange secret;
        secret.excluded = true;
        Notify(secret);
    }

    void ReadText(const TextType& type)
    {
        Read(
            type.name,
            [this, latin1 = type.latin1](std::string bytes) {
                // Some owners end the text with a NUL, which is no part of it.
                if (!bytes.empty() && bytes.back() == '\0')
                    bytes.pop_back();
                ClipChange copy;
                copy.text = latin1 ? Latin1ToUtf8(bytes) : std::move(bytes);
                Notify(copy);
            },
            [this] {
                ClipChange failed;
                failed.failure = kCannotOpen;
                Notify(failed);
            });
    }

    // Asks the owner for one type through a pipe and reads it from the event
    // loop; the callbacks run only while the selection is still the same.
    // When the owner has gone, the compositor closes the pipe at once, maybe
    // before the new selection's event reaches us: a busy program would see
    // that end first and take nothing for the text. So a read counts only
    // once every event the compositor sent before is in.
    void Read(const char* type, std::function<void(std::string)> done, std::function<void()> failed)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            failed();
            return;
        }
        FOffer->Receive(type, fds[1]);
        ::close(fds[1]);
        FConnection->Flush();
        const std::uint64_t generation = FGeneration;
        auto settle = [this, generation](std::function<void()> then) {
            // The reader is in its own signal: it goes when that is done.
            if (FReader)
                FReader.release()->deleteLater();
            if (generation != FGeneration)
                return;
            FSettled = std::make_unique<AfterPendingEvents>(*FConnection, [this, generation, then] {
                if (generation == FGeneration)
                    then();
            });
        };
        FReader = std::make_unique<PipeReader>(
            fds[0], kReadLimits, [settle, done](std::string bytes) { settle([done, bytes] { done(bytes); }); },
            [settle, failed] { settle(failed); });
    }

    void Notify(ClipChange change)
    {
        // A read may take a while: the change counts from its notice.
        change.atMs = FNoticeAt;
        if (FWatcher)
            FWatcher->Notify(change);
    }

    std::unique_ptr<WaylandConnection> FConnection;
    std::unique_ptr<DataControl> FControl;
    std::string FMarker;
    std::shared_ptr<DataOffer> FOffer;
    std::unique_ptr<PipeReader> FReader;
    std::unique_ptr<AfterPendingEvents> FSettled;
    std::uint64_t FGeneration = 0;
    WaylandClipWatcher* FWatcher = nullptr;
    bool FStarting = false;
    std::int64_t FNoticeAt = 0;
};

WaylandClipWatcher::WaylandClipWatcher(WaylandClipboardSystem& system, TChangeProc onChange)
    : FSystem(system)
    , FOnChange(std::move(onChange))
{
    FSystem.SetWatcher(this);
}

WaylandClipWatcher::~WaylandClipWatcher()
{
    FSystem.SetWatcher(nullptr);
}

void WaylandClipWatcher::Notify(const ClipChange& change)
{
    try {
        if (FOnChange)
            FOnChange(change);
    } catch (...) {
        ReportLater(std::current_exception());
    }
}

} // namespace
} // namespace morunata

std::unique_ptr<morunata::ClipboardSystem> CreateWaylandClipboardSystem(
    std::string& whyNot, std::function<void(const std::string& why)> onLost)
{
    using namespace morunata;
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::Connect();
    if (!connection) {
        whyNot = "no Wayland compositor answers";
        return nullptr;
    }
    std::unique_ptr<DataControl> control = CreateDataControl(*connection);
    if (!control) {
        whyNot = "the compositor offers no data-control protocol";
        return nullptr;
    }
    // Told after the event that broke it has been handled: the one told
    // may well drop the clipboard.
    QObject::connect(
        connection.get(), &WaylandConnection::Broke, connection.get(),
        [onLost](const QString& why) { onLost(why.toStdString()); }, Qt::QueuedConnection);
    return std::make_unique<WaylandClipboardSystem>(std::move(connection), std::move(control));
}
