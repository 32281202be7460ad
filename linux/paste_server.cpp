#include "paste_server.h"

#include "report_later.h"
#include "xcb_connection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <xcb/xcb.h>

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

QtPasteWatcher::QtPasteWatcher(PasteCallbacks callbacks)
    : FCallbacks(std::move(callbacks))
    , FRequests(QtXcbConnection())
    , FManagers(QtXcbConnection())
    , FInput(QtXcbConnection() ? xcb_get_setup(QtXcbConnection())->resource_id_base : 0)
{
    FReoffer.setSingleShot(true);
    FReoffer.setInterval(kReofferDelayMs);
    connect(&FReoffer, &QTimer::timeout, this, &QtPasteWatcher::Reoffer);
}

QtPasteWatcher::~QtPasteWatcher()
{
    FReoffer.stop();
    if (!qGuiApp)
        return;
    // Give the offer up: nobody may ask a destroyed server for text, and Qt
    // would otherwise hand it to a clipboard manager at exit.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (FOffer && clipboard->ownsClipboard() && clipboard->mimeData() == FOffer.data())
        clipboard->clear();
}

void QtPasteWatcher::OfferText()
{
    FReoffer.stop();
    FRendered = false;
    FRenderedText.reset();
    FRelayRead = false;
    auto* offer = new TextOffer(this);
    FOffer = offer;
    FOffered.start();
    FManagers.Refresh();
    FInput.OfferMade();
    // The clipboard owns the offer from here on and deletes the one before.
    // A transfer of the one before that is still running (INCR) keeps its
    // own copy of the data in Qt and ends normally.
    QGuiApplication::clipboard()->setMimeData(offer);
}

void QtPasteWatcher::Reoffer()
{
    // Stopped since the paste: no new offer takes the clipboard back from a
    // copy made since, and the spent one serves nothing more.
    bool playing = false;
    try {
        playing = FCallbacks.onPeek && FCallbacks.onPeek();
    } catch (...) {
        ReportLater(std::current_exception());
    }
    if (playing) {
        OfferText();
        return;
    }
    FRenderedText.reset();
}

bool QtPasteWatcher::IsOffer(const QMimeData* data)
{
    return qobject_cast<const TextOffer*>(data) != nullptr;
}

bool QtPasteWatcher::Lists(const TextOffer* offer) const
{
    if (offer != FOffer.data())
        return false;
    if (FRendered)
        return FRenderedText.has_value();
    try {
        return FCallbacks.onPeek && FCallbacks.onPeek().has_value();
    } catch (...) {
        ReportLater(std::current_exception());
        return false;
    }
}

bool QtPasteWatcher::IsPaste()
{
    const std::optional<SelectionRequest>& request = FRequests.Current();
    // WORKAROUND: QClipboard reads its own offer in-process, straight from
    // the QMimeData, with no SelectionRequest; such a read is never a paste.
    if (!request)
        return false;
    if (request->serial == FJudgedSerial)
        return FJudgedPaste;
    FInput.CatchUp();
    Reader reader = FManagers.Identify(request->requestor);
    ReadFacts facts;
    facts.requestTime = request->time;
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
        facts.readsOnItsOwn = FSelfReaders.Knows(reader.client, FManagers.ProcessOf(request->requestor));
        verdict = JudgeRead(facts);
    }
    if (reader.kind == ReaderKind::Relay)
        FRelayRead = true;
    if (ShowsSelfReader(verdict) && reader.kind == ReaderKind::Other && !FSelfReaders.Has(reader.client))
        FSelfReaders.Learn(reader.client, FManagers.ProcessOf(request->requestor));
    qCDebug(lcPaste, "read by 0x%x (pid %u) at %u, %lld ms after the offer at %u: %s", request->requestor, reader.pid,
        facts.requestTime, static_cast<long long>(facts.msSinceOffer), facts.offerTime, VerdictName(verdict));
    FJudgedSerial = request->serial;
    FJudgedPaste = verdict == Verdict::Paste;
    return FJudgedPaste;
}

std::optional<std::string> QtPasteWatcher::Render()
{
    try {
        std::optional<std::string> text = FCallbacks.onRender ? FCallbacks.onRender() : std::nullopt;
        FRendered = true;
        FRenderedText = text;
        FReoffer.start();
        return text;
    } catch (...) {
        // The paste gets nothing and no new offer follows; PLAY offers again.
        FRendered = true;
        FRenderedText.reset();
        ReportLater(std::current_exception());
        return std::nullopt;
    }
}

std::optional<std::string> QtPasteWatcher::Serve(const TextOffer* offer)
{
    if (offer != FOffer.data())
        return std::nullopt;
    if (FRendered)
        return FRenderedText;
    if (!IsPaste()) {
        try {
            return FCallbacks.onPeek ? FCallbacks.onPeek() : std::nullopt;
        } catch (...) {
            ReportLater(std::current_exception());
            return std::nullopt;
        }
    }
    return Render();
}

} // namespace morunata
