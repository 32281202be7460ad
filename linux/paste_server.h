// The player's side of the clipboard: owns the CLIPBOARD selection with a
// text that is rendered only when another program pastes.
#pragma once

#include "clip/clipboard.h"
#include "clipboard_managers.h"
#include "paste_rule.h"
#include "selection_requests.h"
#include "user_input.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstddef>
#include <optional>
#include <string>
#include <xcb/xcb.h>

namespace morunata {

class QtPasteWatcher;

// One offer: lists the text formats while there is something to serve and
// asks the paste server for the text when a reader wants it.
class TextOffer : public QMimeData {
    Q_OBJECT
public:
    explicit TextOffer(QtPasteWatcher* server)
        : FServer(server)
    {
    }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QPointer<QtPasteWatcher> FServer;
};

class QtPasteWatcher : public QObject, public TPasteWatcher {
    Q_OBJECT
public:
    // The delay between a paste and the next offer.
    static constexpr int kReofferDelayMs = 100;
    // Texts up to this size a paste gets straight from us, in one property;
    // Qt serves larger ones, in INCR pieces above the server's request size.
    static constexpr std::size_t kDirectBytes = 64 * 1024;

    explicit QtPasteWatcher(PasteCallbacks callbacks);
    ~QtPasteWatcher() override;

    void OfferText() override;

    // Whether the clipboard holds an offer of a paste server.
    static bool IsOffer(const QMimeData* data);

private:
    friend class TextOffer;
    bool Lists(const TextOffer* offer) const;
    std::optional<std::string> Serve(const TextOffer* offer);
    bool Answer(const xcb_selection_request_event_t& request);
    void Send(const xcb_selection_request_event_t& request, const std::string& text);
    bool IsPaste();
    bool Judge(const SelectionRequest& request);
    std::optional<std::string> Peek() const;
    std::optional<std::string> Render();
    void Reoffer();

    PasteCallbacks FCallbacks;
    SelectionRequests FRequests;
    ClipboardManagers FManagers;
    UserInput FInput;
    SelfReaders FSelfReaders;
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
    QPointer<TextOffer> FOffer;
    QElapsedTimer FOffered;
    // What the paste of the current offer received; every later request of
    // the same offer gets the same text, until the next offer.
    bool FRendered = false;
    std::optional<std::string> FRenderedText;
    QTimer FReoffer;
};

} // namespace morunata
