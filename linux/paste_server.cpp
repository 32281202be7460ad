#include "paste_server.h"

#include "report_later.h"
#include "xcb_connection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>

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
{
    FReoffer.setSingleShot(true);
    FReoffer.setInterval(kReofferDelayMs);
    connect(&FReoffer, &QTimer::timeout, this, &QtPasteWatcher::OfferText);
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
    auto* offer = new TextOffer(this);
    FOffer = offer;
    FOffered.start();
    // The clipboard owns the offer from here on and deletes the one before.
    // A transfer of the one before that is still running (INCR) keeps its
    // own copy of the data in Qt and ends normally.
    QGuiApplication::clipboard()->setMimeData(offer);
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

bool QtPasteWatcher::IsPaste() const
{
    const std::optional<SelectionRequest>& request = FRequests.Current();
    // WORKAROUND: QClipboard reads its own offer in-process, straight from
    // the QMimeData, with no SelectionRequest; such a read is never a paste.
    if (!request)
        return false;
    const long long after = FOffered.isValid() ? static_cast<long long>(FOffered.elapsed()) : -1;
    if (after >= 0 && after < kEagerReadMs) {
        qCDebug(lcPaste, "read by 0x%x %lld ms after the offer: not a paste", request->requestor, after);
        return false;
    }
    if (FManagers.IsManager(request->requestor)) {
        qCDebug(
            lcPaste, "read by clipboard manager 0x%x %lld ms after the offer: not a paste", request->requestor, after);
        return false;
    }
    qCDebug(lcPaste, "paste by 0x%x %lld ms after the offer", request->requestor, after);
    return true;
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
