/*
 * Builds a watcher that adds nothing to its base class, a paste server that accepts what it is
 * offered, and a Qt timer.
 */
#include "common/dummy_clipboard.h"

#include "common/qt_timer.h"

#include <utility>

using namespace morunata;

namespace {

class SilentWatcher : public TClipWatcher { };

class CountingPasteServer : public TPasteServer {
public:
    explicit CountingPasteServer(int& offers)
        : FOffers(offers)
    {
    }
    bool Offer(std::uint64_t) override
    {
        ++FOffers;
        return true;
    }
    void Withdraw() override { }

private:
    // The clipboard's own count, held by reference: the clipboard must outlive each paste server
    // it made.
    int& FOffers;
};

} // namespace

std::unique_ptr<TClipWatcher> DummyClipboard::CreateClipWatcher(TChangeProc)
{
    return std::make_unique<SilentWatcher>();
}

std::unique_ptr<TPasteServer> DummyClipboard::CreatePasteServer(TPasteSession&)
{
    return std::make_unique<CountingPasteServer>(FOffers);
}

std::unique_ptr<TTimer> DummyClipboard::CreateTimer(TNotifyProc onTimeout)
{
    return std::make_unique<QtTimer>(std::move(onTimeout));
}
