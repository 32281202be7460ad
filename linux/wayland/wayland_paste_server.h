// The player's side of the Wayland clipboard: a data source of our own whose
// text is rendered only when another program pastes.
#pragma once

#include "clip/clipboard.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace morunata {

class DataControl;
class DataSource;
class WaylandConnection;

class WaylandPasteServer : public QObject, public TPasteWatcher {
    Q_OBJECT
public:
    // The delay between a paste and the next offer.
    static constexpr int kReofferDelayMs = 100;
    // Reads this soon after an offer come from programs that read every new
    // selection at once (history tools such as `wl-paste --watch`, 0-4 ms
    // after the offer on an idle machine), not from a user's paste. A read
    // carries nothing else to tell them apart: no reader's identity, and
    // they ask for the same type as a paste. The margin is wider than on
    // X11 because such a tool may start a process for every selection.
    static constexpr int kEagerReadMs = 50;
    // A paste that stops reading for this long is given up.
    static constexpr int kStallTimeoutMs = 5000;

    // marker: the private type every offer of ours lists, by which the
    // recorder knows them.
    WaylandPasteServer(
        WaylandConnection& connection, DataControl& control, std::string marker, PasteCallbacks callbacks);
    ~WaylandPasteServer() override;

    void OfferText() override;

private:
    void Send(std::uint64_t serial, const std::string& mimeType, int fd);
    std::optional<std::string> Answer();
    void Withdraw();

    WaylandConnection& FConnection;
    DataControl& FControl;
    std::string FMarker;
    PasteCallbacks FCallbacks;
    std::unique_ptr<DataSource> FSource;
    // Counts the sources made; events of an older one find it gone.
    std::uint64_t FSerial = 0;
    QElapsedTimer FOffered;
    // What the paste of the current source received; every later request of
    // the same source gets the same text, until the next offer.
    bool FRendered = false;
    std::optional<std::string> FRenderedText;
    QTimer FReoffer;
};

} // namespace morunata
