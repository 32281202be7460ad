#include "paste_server.h"

#include <QClipboard>
#include <QGuiApplication>

namespace morunata {

namespace {
// The text formats of an offer. For "text/plain" the xcb platform also lists
// the X targets UTF8_STRING, STRING and TEXT; the charset form is what GTK
// programs ask for first.
const QStringList& TextFormats()
{
    static const QStringList formats{QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")};
    return formats;
}
} // namespace

QStringList TextOffer::formats() const
{
    if (FServer && FServer->Lists(this))
        return TextFormats();
    return {};
}

bool TextOffer::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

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

QtPasteWatcher::QtPasteWatcher(PasteCallbacks callbacks) : FCallbacks(std::move(callbacks))
{
    FReoffer.setSingleShot(true);
    FReoffer.setInterval(kReofferDelayMs);
    connect(&FReoffer, &QTimer::timeout, this, &QtPasteWatcher::OfferText);
}

QtPasteWatcher::~QtPasteWatcher()
{
    FReoffer.stop();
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
    // The clipboard owns the offer from here on and deletes the one before.
    QGuiApplication::clipboard()->setMimeData(offer);
}

bool QtPasteWatcher::IsOffer(const QMimeData* data) { return qobject_cast<const TextOffer*>(data) != nullptr; }

bool QtPasteWatcher::Lists(const TextOffer* offer) const
{
    if (offer != FOffer.data())
        return false;
    if (FRendered)
        return FRenderedText.has_value();
    return FCallbacks.onPeek && FCallbacks.onPeek().has_value();
}

std::optional<std::string> QtPasteWatcher::Serve(const TextOffer* offer)
{
    if (offer != FOffer.data())
        return std::nullopt;
    if (!FRendered) {
        FRenderedText = FCallbacks.onRender ? FCallbacks.onRender() : std::nullopt;
        FRendered = true;
        FReoffer.start();
    }
    return FRenderedText;
}

} // namespace morunata
