// Whether the user pressed a key or a button since our clipboard offer
// appeared: XInput2 raw presses, which reach any X client that asks on the
// root window, ordered against the clipboard's owner changes on one
// connection of our own.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace morunata {

class UserInput : public QObject {
    Q_OBJECT
public:
    // ownClient: the resource id base of the connection whose windows make
    // our offers (Qt's), so that its owner changes are known for ours.
    explicit UserInput(std::uint32_t ownClient);
    ~UserInput() override;

    // Whether presses can be seen at all (the server has XInput 2).
    bool Known() const { return FKnown; }

    // The connection of our own, null without one. Only the window thread
    // uses it, so a request on it is written at once; on Qt's connection a
    // write first waits its turn beside Qt's reader thread.
    xcb_connection_t* Connection() const { return FConnection; }

    // An offer was just made; its owner change is on its way. afterPaste:
    // it is the one that follows a paste, and a press since that paste
    // counts for it too: the user may press for the next paste before the
    // new offer is out, and more so on a busy machine.
    void OfferMade(bool afterPaste)
    {
        FOfferPending = true;
        FKeepPress = afterPaste;
    }
    // A read was just taken for a paste: presses count afresh from here.
    void PasteServed() { FPressed = false; }

    // Takes in every event the server sent before the request at hand; with
    // nothing pressed seen yet, waits for a reply so that none is in transit.
    void CatchUp();

    // The server time at which our latest offer took the clipboard (0 until
    // its owner change came), and whether anything was pressed since.
    std::uint32_t OfferTime() const { return FOfferTime; }
    // The time our latest offer's ownership carries (the time its owner gave
    // the server, which may be earlier); 0 until its owner change came, and
    // once another owner followed.
    std::uint32_t OfferOwnershipTime() const { return FOfferPending || !FOurs ? 0 : FOfferOwnershipTime; }
    bool PressedSinceOffer() const { return FPressed; }

    // Sees every owner change of CLIPBOARD first; true: the change is no
    // offer of its own (the echo of a claim made on this connection).
    using OwnerWatch = std::function<bool(const xcb_xfixes_selection_notify_event_t&)>;
    void SetOwnerWatch(OwnerWatch watch) { FOwnerWatch = std::move(watch); }

private:
    void Drain(bool queuedOnly);
    void Take(const xcb_generic_event_t* event);

    xcb_connection_t* FConnection = nullptr;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::uint32_t FOwnClient = 0;
    std::uint32_t FResourceMask = 0;
    std::uint8_t FXFixesEvent = 0;
    std::uint8_t FInputOpcode = 0;
    bool FKnown = false;
    bool FOfferPending = false;
    bool FKeepPress = false;
    bool FOurs = false;
    std::uint32_t FOfferTime = 0;
    std::uint32_t FOfferOwnershipTime = 0;
    bool FPressed = false;
    OwnerWatch FOwnerWatch;
};

} // namespace morunata
