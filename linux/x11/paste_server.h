// The player's side of the X11 clipboard: owns the CLIPBOARD selection with
// the paste session's offers, and tells the session which reads are pastes.
#pragma once

#include "clip/clipboard.h"
#include "clip/paste_rule.h"
#include "clip/paste_session.h"
#include "x11/clipboard_managers.h"
#include "x11/offer_answerer.h"
#include "x11/offer_holder.h"
#include "x11/selection_requests.h"
#include "x11/user_input.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <xcb/xcb.h>

namespace morunata {

class QtPasteServer;

// One offer: lists the text formats while there is something to serve and
// asks the paste server for the text when a reader wants it.
class TextOffer : public QMimeData {
    Q_OBJECT
public:
    explicit TextOffer(QtPasteServer* server)
        : FServer(server)
    {
    }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QPointer<QtPasteServer> FServer;
};

class QtPasteServer : public QObject, public TPasteServer {
    Q_OBJECT
public:
    // Texts up to this size a paste gets straight from us, in one property;
    // Qt serves larger ones, in INCR pieces above the server's request size.
    static constexpr std::size_t kDirectBytes = 64 * 1024;

    explicit QtPasteServer(TPasteSession& session);
    ~QtPasteServer() override;

    bool Offer(std::uint64_t offer) override;
    // The offer stays the owner and lists no text: a new owner now would
    // only give clipboard managers a change to chase.
    void Withdraw() override { FPasted = false; }
    bool Holds() const override;

    // Whether the clipboard holds an offer of a paste server.
    static bool IsOffer(const QMimeData* data);

private:
    friend class TextOffer;
    bool Lists(const TextOffer* offer);
    std::optional<std::string> Serve(const TextOffer* offer);
    bool Answer(const xcb_selection_request_event_t& request);
    bool IsPaste();
    // Another client owns the clipboard now: the session is told whether
    // that client read the offer it took.
    void ClipboardChanged();
    bool Judge(const SelectionRequest& request);
    // A read of our offer or its loss, come to the connection that holds it
    // and not answered there.
    void HeldEvent(const xcb_generic_event_t& event);
    // A read answered on the holding connection, judged now.
    void Answered(const xcb_selection_request_event_t& request, std::uint64_t offer);
    // The window thread goes back to waiting: reads of the held offer may
    // be answered without it until it handles something again.
    void MakeReady();
    // The session's answers; an error is reported once the event is done.
    std::optional<std::string> Peek();
    std::optional<std::string> ServeRead(const std::function<bool()>& isPaste);

    TPasteSession& FSession;
    SelectionRequests FRequests;
    ClipboardManagers FManagers;
    UserInput FInput;
    std::unique_ptr<OfferHolder> FHolder;
    SelfReaders FSelfReaders;
    // The clients that read the standing offer (their resource id bases).
    std::set<std::uint32_t> FReaderClients;
    xcb_atom_t FClipboard = 0;
    // The text targets answered without Qt: what Qt would send for them is
    // the text's bytes as they are.
    xcb_atom_t FUtf8 = 0;
    xcb_atom_t FTextPlain = 0;
    xcb_atom_t FTextPlainUtf8 = 0;
    // One request may ask the offer for its text more than once; it is
    // judged once.
    std::uint64_t FJudgedSerial = 0;
    bool FJudgedPaste = false;
    bool FRelayRead = false;
    // A read of the standing offer was taken for its paste, so the next
    // offer is the one that follows a paste.
    bool FPasted = false;
    QPointer<TextOffer> FOffer;
    std::uint64_t FOfferNumber = 0;
    // Qt tells of its own new offer too; that is no change of owner.
    bool FOffering = false;
    // The offer whose taker the session was told of: a loss is seen by Qt
    // and by the input connection both.
    std::uint64_t FTakenOffer = 0;
    // The offer whose text is too big for one property: Qt serves it.
    std::uint64_t FTooBigOffer = 0;
    // Last: gone first, with the thread that calls into the members above.
    std::unique_ptr<OfferAnswerer> FAnswerer;
    QElapsedTimer FOffered;
};

} // namespace morunata
