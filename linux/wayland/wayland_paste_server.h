// The player's side of the Wayland clipboard: a data source of our own for
// each offer of the paste session, whose reads the session judges.
#pragma once

#include "clip/clipboard.h"
#include "clip/paste_session.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace morunata {

class DataControl;
class DataSource;
class WaylandConnection;

class WaylandPasteServer : public QObject, public TPasteServer {
    Q_OBJECT
public:
    // A paste that stops reading for this long is given up.
    static constexpr int kStallTimeoutMs = 5000;

    // marker: the private type every offer of ours lists, by which the
    // recorder knows them.
    WaylandPasteServer(WaylandConnection& connection, DataControl& control, std::string marker, TPasteSession& session);
    ~WaylandPasteServer() override;

    bool Offer(std::uint64_t offer) override;
    void Withdraw() override;
    // Until the compositor cancels the source (another owner) or we drop it.
    bool Holds() const override { return FSource != nullptr; }

private:
    void Send(std::uint64_t offer, const std::string& mimeType, int fd);
    void TakenOver(std::uint64_t offer);

    WaylandConnection& FConnection;
    DataControl& FControl;
    std::string FMarker;
    TPasteSession& FSession;
    std::unique_ptr<DataSource> FSource;
    std::uint64_t FOffer = 0;
};

} // namespace morunata
