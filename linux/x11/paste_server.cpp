#include "x11/paste_server.h"

#include "common/report_later.h"
#include "x11/xcb_connection.h"

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

Q_LOGGING_CATEGORY(lcPaste, "morunata.clipboard.paste", QtWarningMsg)

namespace morunata {

namespace {
// The text formats of an offer. For "text/plain" the xcb platform also lists
// the X targets UTF8_STRING, STRING and TEXT; the charset form is what GTK
// programs ask for first.
const QStringList& TextFormats()
{
    static const QStringList formats { QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8") };
    return formats;
}

} // namespace

// Nothing to serve (not playing): no text is listed. Qt still answers a
// request for an unlisted text target, with an empty property rather than a
// refusal, so such a paste receives nothing.
QStringList TextOffer::formats() const
{
    if (FServer && FServer->Lists(this))
        return TextFormats();
    return {};
}

bool TextOffer::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QVariant TextOffer::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (!FServer || !TextFormats().contains(mimeType))
        return {};
    std::optional<std::string> text = FServer->Serve(this);
    if (!text)
        return {};
    QByteArray bytes(text->data(), static_cast<qsizetype>(text->size()));
    if (type.id() == QMetaType::QString)
        return QString::fromUtf8(bytes);
    return bytes;
}

QtPasteServer::QtPasteServer(TPasteSession& session)
    : FSession(session)
    , FRequests(QtXcbConnection())
    , FManagers(QtXcbConnection())
    , FInput(QtXcbConnection() ? xcb_get_setup(QtXcbConnection())->resource_id_base : 0)
{
    if (xcb_connection_t* c = QtXcbConnection()) {
        std::vector<xcb_atom_t> atoms
            = InternAtoms(c, { "UTF8_STRING", "text/plain", "text/plain;charset=utf-8", "CLIPBOARD" });
        FUtf8 = atoms[0];
        FTextPlain = atoms[1];
        FTextPlainUtf8 = atoms[2];
        FClipboard = atoms[3];
        FRequests.SetAnswerer([this](const xcb_selection_request_event_t& request) { return Answer(request); });
        FAnswerer = std::make_unique<OfferAnswerer>(
            [this](const xcb_generic_event_t& event, std::optional<std::uint64_t> answered) {
                if (answered)
                    Answered(reinterpret_cast<const xcb_selection_request_event_t&>(event), *answered);
                else
                    HeldEvent(event);
            });
        // The owner changes that tell when to claim come to the input
        // connection, in order with the presses.
        if (FAnswerer->Connection() && FInput.Connection()) {
            const xcb_setup_t* qt = xcb_get_setup(c);
            FHolder = std::make_unique<OfferHolder>(
                FAnswerer->Connection(), qt->resource_id_base, qt->resource_id_mask, FClipboard);
            FInput.SetOwnerWatch(
                [this](const xcb_xfixes_selection_notify_event_t& notice) { return FHolder->OwnerChanged(notice); });
            QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
            connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &QtPasteServer::MakeReady);
            connect(loop, &QAbstractEventDispatcher::awake, this, [this] { FAnswerer->Unready(); });
        }
    }
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ClipboardChanged();
    });
}

QtPasteServer::~QtPasteServer()
{
    if (!qGuiApp)
        return;
    // Give the offer up: nobody may ask a destroyed server for text, and Qt
    // would otherwise hand it to a clipboard manager at exit.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (FOffer && clipboard->ownsClipboard() && clipboard->mimeData() == FOffer.data())
        clipboard->clear();
}

bool QtPasteServer::Offer(std::uint64_t offer)
{
    FOfferNumber = offer;
    FRelayRead = false;
    FReaderClients.clear();
    auto* data = new TextOffer(this);
    FOffer = data;
    FOffered.start();
    FManagers.Refresh();
    FInput.OfferMade(FPasted);
    FPasted = false;
    if (FHolder)
        FHolder->Expect();
    // The clipboard owns the offer from here on and deletes the one before.
    // A transfer of the one before that is still running (INCR) keeps its
    // own copy of the data in Qt and ends normally.
    FOffering = true;
    QGuiApplication::clipboard()->setMimeData(data);
    FOffering = false;
    // Who reads what is learned now, not when a paste waits for its text.
    FManagers.Collect();
    return true;
}

bool QtPasteServer::Holds() const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return FOffer && clipboard->ownsClipboard() && clipboard->mimeData() == FOffer.data();
}

void QtPasteServer::ClipboardChanged()
{
    xcb_connection_t* c = QtXcbConnection();
    if (!c || FOfferNumber == 0 || FOffering || FTakenOffer == FOfferNumber)
        return;
    // Qt learns of a loss late when the input connection holds the offer:
    // its word that it owns the clipboard tells nothing then.
    if (!FHolder && QGuiApplication::clipboard()->ownsClipboard())
        return;
    // Rare (the offer was lost): worth a round trip to learn the new owner.
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, FClipboard), nullptr);
    const std::uint32_t window = owner ? owner->owner : XCB_NONE;
    std::free(owner);
    const std::uint32_t client = window & ~xcb_get_setup(c)->resource_id_mask;
    if (window != XCB_NONE && client == xcb_get_setup(c)->resource_id_base)
        return;
    const bool readIt = window != XCB_NONE && FReaderClients.count(client) != 0;
    FTakenOffer = FOfferNumber;
    qCDebug(lcPaste, "offer %llu taken over by 0x%x, which %s it", static_cast<unsigned long long>(FOfferNumber),
        window, readIt ? "read" : "did not read");
    try {
        FSession.TakenOver(FOfferNumber, readIt);
    } catch (...) {
        ReportLater(std::current_exception());
    }
}

void QtPasteServer::MakeReady()
{
    if (!FOffer || FTooBigOffer == FOfferNumber
        || !QGuiApplication::clipboard()->ownsClipboard())
        return;
    std::optional<std::string> text = Peek();
    if (!text)
        return;
    if (text->size() > kDirectBytes) {
        FTooBigOffer = FOfferNumber;
        return;
    }
    FAnswerer->SetReady(OfferAnswerer::Ready { FOfferNumber, std::move(*text), FInput.OfferOwnershipTime() });
}

void QtPasteServer::Answered(const xcb_selection_request_event_t& request, std::uint64_t offer)
{
    qCDebug(lcPaste, "request of 0x%x for target %u answered as it came", request.requestor, request.target);
    if (offer != FOfferNumber)
        return;
    FRequests.Begin(request);
    const SelectionRequest read = *FRequests.Current();
    ServeRead([this, read] {
        FInput.CatchUp();
        return Judge(read);
    });
    FRequests.End(false);
}

void QtPasteServer::HeldEvent(const xcb_generic_event_t& event)
{
    if ((event.response_type & 0x7f) == XCB_SELECTION_REQUEST) {
        const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(event);
        FRequests.Begin(request);
        const bool answered = request.selection == FClipboard && Answer(request);
        FRequests.End(!answered);
        qCDebug(lcPaste, "request of 0x%x for target %u, come to the holding connection: %s", request.requestor,
            request.target, answered ? "answered" : "passed on to Qt");
        if (!answered)
            FHolder->PassOn(event);
        return;
    }
    // Qt's next offer took the clipboard from the input connection: Qt
    // would take that loss for none of its business.
    if (FHolder->ToQt(reinterpret_cast<const xcb_selection_clear_event_t&>(event)))
        return;
    FHolder->PassOn(event);
    ClipboardChanged();
}

bool QtPasteServer::IsOffer(const QMimeData* data)
{
    return qobject_cast<const TextOffer*>(data) != nullptr;
}

bool QtPasteServer::Lists(const TextOffer* offer)
{
    return offer == FOffer.data() && Peek().has_value();
}

std::optional<std::string> QtPasteServer::Peek()
{
    try {
        return FSession.Peek(FOfferNumber);
    } catch (...) {
        ReportLater(std::current_exception());
        return std::nullopt;
    }
}

std::optional<std::string> QtPasteServer::ServeRead(const std::function<bool()>& isPaste)
{
    try {
        return FSession.Serve(FOfferNumber, isPaste);
    } catch (...) {
        // The paste gets nothing and no new offer follows; PLAY offers again,
        // as an offer that follows no paste.
        FPasted = false;
        ReportLater(std::current_exception());
        return std::nullopt;
    }
}

bool QtPasteServer::IsPaste()
{
    const std::optional<SelectionRequest>& request = FRequests.Current();
    // WORKAROUND: QClipboard reads its own offer in-process, straight from
    // the QMimeData, with no SelectionRequest; such a read is never a paste.
    if (!request)
        return false;
    if (request->serial == FJudgedSerial)
        return FJudgedPaste;
    FInput.CatchUp();
    return Judge(*request);
}

// With the events before the request taken in.
bool QtPasteServer::Judge(const SelectionRequest& request)
{
    Reader reader = FManagers.Identify(request.requestor);
    ReadFacts facts;
    facts.requestTime = request.time;
    facts.offerTime = FInput.OfferTime();
    facts.inputKnown = FInput.Known();
    facts.pressedSinceOffer = FInput.PressedSinceOffer();
    facts.msSinceOffer = FOffered.isValid() ? FOffered.elapsed() : 0;
    facts.kind = reader.kind;
    facts.relayReadThisOffer = FRelayRead;
    Verdict verdict = JudgeRead(facts);
    // Asked only when it decides, and then of the process behind the client
    // now: learned once per client, not once per paste.
    if (verdict == Verdict::Paste && reader.kind == ReaderKind::Other && FSelfReaders.Has(reader.client)) {
        facts.readsOnItsOwn = FSelfReaders.Knows(reader.client, FManagers.ProcessOf(request.requestor));
        verdict = JudgeRead(facts);
    }
    if (reader.kind == ReaderKind::Relay)
        FRelayRead = true;
    FReaderClients.insert(reader.client);
    if (ShowsSelfReader(verdict) && reader.kind == ReaderKind::Other && !FSelfReaders.Has(reader.client))
        FSelfReaders.Learn(reader.client, FManagers.ProcessOf(request.requestor));
    qCDebug(lcPaste, "read by 0x%x (pid %u) at %u, %lld ms after the offer at %u: %s", request.requestor, reader.pid,
        facts.requestTime, static_cast<long long>(facts.msSinceOffer), facts.offerTime, VerdictName(verdict));
    FJudgedSerial = request.serial;
    FJudgedPaste = verdict == Verdict::Paste;
    if (FJudgedPaste) {
        FInput.PasteServed();
        FPasted = true;
    }
    return FJudgedPaste;
}

std::optional<std::string> QtPasteServer::Serve(const TextOffer* offer)
{
    if (offer != FOffer.data())
        return std::nullopt;
    return ServeRead([this] { return IsPaste(); });
}

// A paste waits for its text with the user watching: it gets it at once,
// before the play position moves and the list is redrawn. Only requests that
// Qt would answer with the text's bytes as they are come here; the rest
// (TARGETS, MULTIPLE, Latin-1, no text to give, big texts) Qt answers through
// the offer, which serves the same text.
bool QtPasteServer::Answer(const xcb_selection_request_event_t& request)
{
    if (request.target != FUtf8 && request.target != FTextPlain && request.target != FTextPlainUtf8)
        return false;
    // Qt deletes an offer that other data replaced; asking the clipboard for
    // its data would ask the server for the owner, a round trip.
    if (!FOffer || !QGuiApplication::clipboard()->ownsClipboard())
        return false;
    const std::optional<SelectionRequest>& current = FRequests.Current();
    if (!current)
        return false;
    const bool rendered = FSession.Rendered(FOfferNumber);
    std::optional<std::string> text = Peek();
    if (!text || text->size() > kDirectBytes)
        return false;
    // Qt refuses a request with a time from before its ownership; so it may.
    // The first read of an offer may have to learn when that was.
    if (request.time != XCB_CURRENT_TIME) {
        if (!rendered && FInput.OfferOwnershipTime() == 0)
            FInput.CatchUp();
        const std::uint32_t owned = FInput.OfferOwnershipTime();
        if (owned == 0 || request.time < owned)
            return false;
    }
    // A paste and any other read get the same text: the reader has it
    // before the read is judged. Nothing runs in between that moves the play
    // position, so a paste's render moves past the text just sent, which is
    // the text it renders; the rest of the paste gets the same.
    // Written at once on the input connection, which only the window thread
    // uses; on Qt's a write first waits its turn beside Qt's reader thread.
    SendText(FInput.Connection() ? FInput.Connection() : QtXcbConnection(), request, *text);
    const SelectionRequest read = *current;
    ServeRead([this, read] {
        FInput.CatchUp();
        return Judge(read);
    });
    return true;
}

} // namespace morunata
