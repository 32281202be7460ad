#include "qt_clipboard.h"

#include "clip_watcher.h"
#include "paste_server.h"
#include "qt_timer.h"
#include "report_later.h"

namespace morunata {
namespace {

// WORKAROUND: reading goes through a connection of our own (SelectionReader)
// rather than QClipboard: Qt passes UTF8_STRING through QString, which
// replaces every byte that is not valid UTF-8, returns the same empty data
// for an empty text and for an owner that went away or never answered, and
// waits for the owner with the window frozen. Our own offers are read
// in-process, from Qt's QMimeData.
//
// The watcher reads each copy before its notice; during the notice the
// answers come from that snapshot. At any other time nothing is read from
// another program: the answers are those of this program's own contents,
// or of an empty clipboard.
class QtClipboardSystem : public ClipboardSystem {
public:
    QtClipboardSystem(ClipReadOptions options, ReadProblems::ShowProc report)
        : FOptions(options)
        , FProblems(std::move(report))
    {
    }

    std::unique_ptr<TClipWatcher> CreateClipWatcher(TNotifyProc onChange) override
    {
        return std::make_unique<QtClipWatcher>(
            [this, onChange = std::move(onChange)](const ClipSnapshot& snapshot) {
                AtHand atHand(FAtHand, snapshot);
                if (onChange)
                    onChange();
            },
            FProblems, FOptions);
    }

    std::unique_ptr<TPasteServer> CreatePasteServer(TPasteSession& session) override
    {
        return std::make_unique<QtPasteServer>(session);
    }

    std::unique_ptr<TTimer> CreateTimer(TNotifyProc onTimeout) override
    {
        return std::make_unique<QtTimer>(std::move(onTimeout));
    }

    bool HasText() override { return Current().hasText; }
    std::string AsText() override { return Current().text; }
    bool HoldsOwnOffer() override { return Current().ownOffer; }
    bool MarkedExcluded() override { return Current().excluded; }

private:
    // The snapshot of the notice that runs, for as long as it runs.
    class AtHand {
    public:
        AtHand(const ClipSnapshot*& slot, const ClipSnapshot& snapshot)
            : FSlot(slot)
            , FBefore(slot)
        {
            FSlot = &snapshot;
        }
        ~AtHand() { FSlot = FBefore; }
        AtHand(const AtHand&) = delete;
        AtHand& operator=(const AtHand&) = delete;

    private:
        const ClipSnapshot*& FSlot;
        const ClipSnapshot* FBefore;
    };

    const ClipSnapshot& Current()
    {
        if (FAtHand)
            return *FAtHand;
        FOwn = OwnSnapshot();
        return FOwn;
    }

    ClipReadOptions FOptions;
    ReadProblems FProblems;
    const ClipSnapshot* FAtHand = nullptr;
    ClipSnapshot FOwn;
};

} // namespace
} // namespace morunata

std::unique_ptr<morunata::ClipboardSystem> CreateQtClipboardSystem()
{
    return CreateQtClipboardSystem({}, [](const std::string& message) { morunata::ReportLater(message); });
}

std::unique_ptr<morunata::ClipboardSystem> CreateQtClipboardSystem(
    morunata::ClipReadOptions options, std::function<void(const std::string&)> report)
{
    return std::make_unique<morunata::QtClipboardSystem>(options, std::move(report));
}
