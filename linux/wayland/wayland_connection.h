// A connection of our own to the Wayland compositor, next to Qt's X11 one:
// the globals the clipboard needs, and its events dispatched from Qt's event
// loop.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;

namespace morunata {

class WaylandConnection : public QObject {
    Q_OBJECT
public:
    // A global the compositor offers: its name, interface and version.
    struct Global {
        std::uint32_t name = 0;
        std::uint32_t version = 0;
    };

    // Connects to $WAYLAND_DISPLAY and learns the globals; nullptr when no
    // compositor answers.
    static std::unique_ptr<WaylandConnection> Connect();
    ~WaylandConnection() override;

    wl_display* Display() const { return FDisplay; }
    wl_registry* Registry() const { return FRegistry; }
    // The first seat; nullptr when the compositor offers none.
    wl_seat* Seat() const { return FSeat; }
    // The data-control managers on offer (name 0: not offered).
    const Global& ExtDataControl() const { return FExtDataControl; }
    const Global& WlrDataControl() const { return FWlrDataControl; }

    // Waits for the compositor to handle every request so far (start-up only).
    bool Roundtrip();
    // Sends the requests made so far.
    void Flush();
    bool Broken() const { return FBroken; }

signals:
    // The compositor closed the connection, or ended it over an error of
    // ours: nothing more comes from it, or goes to it. Emitted once.
    void Broke(const QString& why);

public:
    // The registry's listener.
    static void OnGlobal(
        void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

private:
    explicit WaylandConnection(wl_display* display);
    void ReadEvents();
    void DispatchPending();
    void Break();

    wl_display* FDisplay;
    wl_registry* FRegistry = nullptr;
    wl_seat* FSeat = nullptr;
    Global FExtDataControl;
    Global FWlrDataControl;
    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FBroken = false;
};

} // namespace morunata
