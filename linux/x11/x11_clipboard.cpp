#include "x11/x11_clipboard.h"

#include "common/qt_timer.h"
#include "common/report_later.h"
#include "x11/clip_watcher.h"
#include "x11/paste_server.h"

namespace morunata {
namespace {

// WORKAROUND: reading goes through a connection of our own (SelectionReader)
// rather than QClipboard: Qt passes UTF8_STRING through QString, which
// replaces every byte that is not valid UTF-8, returns the same empty data
// for an empty text and for an owner that went away or never answered, and
// waits for the owner with the window frozen. Our own offers are read
// in-process, from Qt's QMimeData.
//
// The watcher reads each copy before its notice, which carries what it
// read; nothing is read from another program without a watcher.
class QtClipboardSystem : public ClipboardSystem {
public:
    QtClipboardSystem(ClipReadOptions options, ReadProblems::ShowProc report)
        : FOptions(options)
        , FProblems(std::move(report))
    {
    }

    std::unique_ptr<TClipWatcher> CreateClipWatcher(TChangeProc onChange) override
    {
        return std::make_unique<QtClipWatcher>(
            [onChange = std::move(onChange)](const ClipSnapshot& snapshot) {
                ClipChange change;
                if (snapshot.hasText)
                    change.text = snapshot.text;
                change.ownOffer = snapshot.ownOffer;
                change.excluded = snapshot.excluded;
                change.emptied = snapshot.emptied;
                change.owner = snapshot.owner;
                change.atMs = snapshot.atMs;
                if (onChange)
                    onChange(change);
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

private:
    ClipReadOptions FOptions;
    ReadProblems FProblems;
};

} // namespace
} // namespace morunata

std::unique_ptr<morunata::ClipboardSystem> CreateX11ClipboardSystem()
{
    return CreateX11ClipboardSystem({}, [](const std::string& message) { morunata::ReportLater(message); });
}

std::unique_ptr<morunata::ClipboardSystem> CreateX11ClipboardSystem(
    morunata::ClipReadOptions options, std::function<void(const std::string&)> report)
{
    return std::make_unique<morunata::QtClipboardSystem>(options, std::move(report));
}
