#include "qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "clip_watcher.h"
#include "paste_server.h"

namespace morunata {
namespace {

const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");
// The X target whose bytes are the text exactly as the owner holds it; asking
// Qt for it by name skips its conversion through QString, which would replace
// bytes that are not valid UTF-8.
const QString kUtf8Target = QStringLiteral("UTF8_STRING");
// The mark that password managers put next to a secret they copy.
const QString kPasswordHint = QStringLiteral("x-kde-passwordManagerHint");

class QtClipboardSystem : public ClipboardSystem {
public:
    std::unique_ptr<TClipWatcher> CreateClipWatcher(TNotifyProc onChange) override
    {
        return std::make_unique<QtClipWatcher>(std::move(onChange));
    }

    std::unique_ptr<TPasteWatcher> CreatePasteWatcher(PasteCallbacks callbacks) override
    {
        return std::make_unique<QtPasteWatcher>(std::move(callbacks));
    }

    bool HasText() override
    {
        const QMimeData* data = Contents();
        return data && (data->hasFormat(kPlainText) || data->hasFormat(kUtf8Text));
    }

    std::string AsText() override
    {
        const QMimeData* data = Contents();
        if (!data || QtPasteWatcher::IsOffer(data))
            return {};
        QByteArray bytes = data->data(kUtf8Target);
        if (bytes.isEmpty() && data->hasFormat(kUtf8Text))
            bytes = data->data(kUtf8Text);
        if (bytes.isEmpty())
            bytes = data->text().toUtf8();
        return bytes.toStdString();
    }

    bool HoldsOwnOffer() override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard->ownsClipboard() && QtPasteWatcher::IsOffer(clipboard->mimeData());
    }

    bool MarkedExcluded() override
    {
        const QMimeData* data = Contents();
        return data && data->hasFormat(kPasswordHint) && data->data(kPasswordHint).trimmed() == "secret";
    }

private:
    static const QMimeData* Contents() { return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard); }
};

} // namespace
} // namespace morunata

std::unique_ptr<morunata::ClipboardSystem> CreateQtClipboardSystem()
{
    return std::make_unique<morunata::QtClipboardSystem>();
}
