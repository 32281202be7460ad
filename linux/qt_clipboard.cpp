#include "qt_clipboard.h"

#include "app/error.h"
#include "clip_watcher.h"
#include "paste_server.h"
#include "selection_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>

namespace morunata {
namespace {

const char* const kCannotOpen = "クリップボードを開くことができません";
// The mark that password managers put next to a secret they copy.
const char* const kPasswordHint = "x-kde-passwordManagerHint";

// Text targets, best first. STRING and TEXT carry Latin-1.
enum class Encoding { Utf8, Latin1 };
struct TextTarget {
    const char* name;
    Encoding encoding;
};
constexpr TextTarget kTextTargets[] = {
    { "UTF8_STRING", Encoding::Utf8 },
    { "text/plain;charset=utf-8", Encoding::Utf8 },
    { "STRING", Encoding::Latin1 },
    { "TEXT", Encoding::Latin1 },
};

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size());
    for (unsigned char ch : latin1) {
        if (ch < 0x80) {
            utf8 += static_cast<char>(ch);
        } else {
            utf8 += static_cast<char>(0xc0 | (ch >> 6));
            utf8 += static_cast<char>(0x80 | (ch & 0x3f));
        }
    }
    return utf8;
}

// WORKAROUND: reading goes through a connection of our own (SelectionReader)
// rather than QClipboard: Qt passes UTF8_STRING through QString, which replaces
// every byte that is not valid UTF-8, and it returns the same empty data for
// an empty text and for an owner that went away or never answered. Our own
// offers are read in-process, from Qt's QMimeData: the GUI thread cannot
// answer a request of ours while it waits for that answer.
class QtClipboardSystem : public ClipboardSystem {
public:
    QtClipboardSystem()
    {
        for (const TextTarget& t : kTextTargets)
            FTextAtoms.push_back(FReader.Atom(t.name));
        FHintAtom = FReader.Atom(kPasswordHint);
    }

    std::unique_ptr<TClipWatcher> CreateClipWatcher(TNotifyProc onChange) override
    {
        return std::make_unique<QtClipWatcher>(std::move(onChange), [this] { return FReader.Generation(); });
    }

    std::unique_ptr<TPasteWatcher> CreatePasteWatcher(PasteCallbacks callbacks) override
    {
        return std::make_unique<QtPasteWatcher>(std::move(callbacks));
    }

    bool HasText() override
    {
        if (const QMimeData* own = OwnContents())
            return own->hasText();
        std::vector<std::uint32_t> targets;
        FReader.Targets(targets);
        return TextTargetIndex(targets) >= 0;
    }

    std::string AsText() override
    {
        if (const QMimeData* own = OwnContents())
            return own->text().toStdString();
        std::vector<std::uint32_t> targets;
        ThrowOnFailure(FReader.Targets(targets));
        int index = TextTargetIndex(targets);
        if (index < 0)
            return {};
        SelectionReader::Result r = FReader.Read(FTextAtoms[static_cast<std::size_t>(index)]);
        ThrowOnFailure(r.outcome);
        // An owner that lists text but refuses it gives the empty text.
        if (r.outcome == SelectionReader::Outcome::Refused)
            return {};
        // Some owners end the text with a NUL, which is no part of it.
        if (!r.bytes.empty() && r.bytes.back() == '\0')
            r.bytes.pop_back();
        if (kTextTargets[index].encoding == Encoding::Latin1)
            return Latin1ToUtf8(r.bytes);
        return r.bytes;
    }

    bool HoldsOwnOffer() override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard->ownsClipboard() && QtPasteWatcher::IsOffer(clipboard->mimeData());
    }

    bool MarkedExcluded() override
    {
        if (const QMimeData* own = OwnContents())
            return own->data(kPasswordHint).trimmed() == "secret";
        std::vector<std::uint32_t> targets;
        FReader.Targets(targets);
        if (std::find(targets.begin(), targets.end(), FHintAtom) == targets.end())
            return false;
        // A mark that cannot be read keeps the data out too: better one copy
        // missed than a password in the history file.
        SelectionReader::Result r = FReader.Read(FHintAtom);
        return r.outcome != SelectionReader::Outcome::Data || QByteArray::fromStdString(r.bytes).trimmed() == "secret";
    }

private:
    // An owner that went away or never answered makes the clipboard
    // unreadable; one replaced by a newer copy leaves the read to the notice
    // of that copy.
    static void ThrowOnFailure(SelectionReader::Outcome outcome)
    {
        if (outcome == SelectionReader::Outcome::Failed)
            throw Error(kCannotOpen);
        if (outcome == SelectionReader::Outcome::Superseded)
            throw ClipboardMovedOn();
    }

    static const QMimeData* OwnContents()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard->ownsClipboard() ? clipboard->mimeData() : nullptr;
    }

    int TextTargetIndex(const std::vector<std::uint32_t>& targets) const
    {
        for (std::size_t i = 0; i < FTextAtoms.size(); ++i)
            if (FTextAtoms[i] && std::find(targets.begin(), targets.end(), FTextAtoms[i]) != targets.end())
                return static_cast<int>(i);
        return -1;
    }

    SelectionReader FReader;
    std::vector<std::uint32_t> FTextAtoms;
    std::uint32_t FHintAtom = 0;
};

} // namespace
} // namespace morunata

std::unique_ptr<morunata::ClipboardSystem> CreateQtClipboardSystem()
{
    return std::make_unique<morunata::QtClipboardSystem>();
}
