#include "qt_clipboard.h"

#include <cstdlib>
#include <cstring>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <xcb/xcb.h>

#include "app/error.h"
#include "clip_watcher.h"
#include "paste_server.h"
#include "xcb_connection.h"

namespace morunata {
namespace {

const char* const kCannotOpen = "クリップボードを開くことができません";

const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");
// The X target whose bytes are the text exactly as the owner holds it. Asked
// for by its name, Qt hands its bytes over untouched; asked for as
// "text/plain" it would pass them through QString and replace every byte
// that is not valid UTF-8.
const QString kUtf8Target = QStringLiteral("UTF8_STRING");
const QString kTargets = QStringLiteral("TARGETS");
// The mark that password managers put next to a secret they copy.
const QString kPasswordHint = QStringLiteral("x-kde-passwordManagerHint");
// Qt gives up on an owner that does not answer after 5 s.
constexpr qint64 kNoAnswerMs = 4500;

std::uint32_t Intern(xcb_connection_t* c, const char* name)
{
    if (!c)
        return 0;
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

class QtClipboardSystem : public ClipboardSystem {
public:
    QtClipboardSystem()
        : FConnection(QtXcbConnection()), FClipboardAtom(Intern(FConnection, "CLIPBOARD")),
          FUtf8Atom(Intern(FConnection, "UTF8_STRING"))
    {
    }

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
        if (!data)
            return {};
        if (QtPasteWatcher::IsOffer(data))
            return data->text().toStdString();
        std::uint32_t owner = Owner();
        QElapsedTimer timer;
        timer.start();

        QByteArray bytes = data->data(kUtf8Target);
        if (!bytes.isEmpty())
            return bytes.toStdString();
        CheckAnswered(owner, timer);
        // Empty: the owner holds the empty text, or it has no UTF8_STRING.
        if (Offers(data, FUtf8Atom))
            return {};
        if (data->hasFormat(kUtf8Text)) {
            bytes = data->data(kUtf8Text);
            CheckAnswered(owner, timer);
            if (!bytes.isEmpty())
                return bytes.toStdString();
        }
        // Latin-1 STRING or TEXT, which Qt converts to UTF-8 for us.
        bytes = data->text().toUtf8();
        CheckAnswered(owner, timer);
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

    std::uint32_t Owner() const
    {
        if (!FConnection || !FClipboardAtom)
            return 0;
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            FConnection, xcb_get_selection_owner(FConnection, FClipboardAtom), nullptr);
        std::uint32_t owner = reply ? reply->owner : 0;
        std::free(reply);
        return owner;
    }

    // WORKAROUND: Qt returns the same empty data for the empty text, for a
    // refused conversion and for an owner that went away or never answered.
    // An owner that is gone or replaced, or a read that ran into Qt's
    // timeout, is an unreadable clipboard, not an empty text.
    void CheckAnswered(std::uint32_t ownerBefore, const QElapsedTimer& timer) const
    {
        if (timer.elapsed() >= kNoAnswerMs || Owner() != ownerBefore || ownerBefore == 0)
            throw Error(kCannotOpen);
    }

    // Whether the owner lists the target (one more TARGETS round trip; only
    // asked when a read came back empty).
    static bool Offers(const QMimeData* data, std::uint32_t target)
    {
        if (!target)
            return false;
        QByteArray atoms = data->data(kTargets);
        for (qsizetype i = 0; i + 4 <= atoms.size(); i += 4) {
            std::uint32_t atom;
            std::memcpy(&atom, atoms.constData() + i, 4);
            if (atom == target)
                return true;
        }
        return false;
    }

    xcb_connection_t* FConnection;
    std::uint32_t FClipboardAtom;
    std::uint32_t FUtf8Atom;
};

} // namespace
} // namespace morunata

std::unique_ptr<morunata::ClipboardSystem> CreateQtClipboardSystem()
{
    return std::make_unique<morunata::QtClipboardSystem>();
}
