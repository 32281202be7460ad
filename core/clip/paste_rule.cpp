#include "paste_rule.h"

namespace morunata {

Verdict JudgeRead(const ReadFacts& f)
{
    if (f.kind == ReaderKind::Relay) {
        // It has no sight of the Wayland user's input, nor its own timestamp:
        // its first read right after a new owner is its own, the rest are the
        // pastes it relays.
        if (!f.relayReadThisOffer && f.msSinceOffer < kRelayOwnReadMs)
            return Verdict::RelayOwnRead;
        return Verdict::Paste;
    }
    if (f.kind == ReaderKind::Manager)
        return Verdict::ManagerRead;
    if (f.kind == ReaderKind::Unnamed) {
        // Order tells nothing: a paste may come before a history tool's
        // read of the same offer. Every read of one offer gets the same
        // text, so only the count matters: the read beyond those an offer
        // gets anyway is the paste.
        if (f.idleReads < 0)
            return f.msSinceOffer < kEveryOfferReadMs ? Verdict::EveryOfferRead : Verdict::Paste;
        return f.readOfOffer > f.idleReads ? Verdict::Paste : Verdict::EveryOfferRead;
    }
    // Times are server milliseconds that wrap; compare them by difference.
    if (f.requestTime != 0 && f.offerTime != 0 && static_cast<std::int32_t>(f.requestTime - f.offerTime) <= 0)
        return Verdict::TimeBeforeOffer;
    if (f.inputKnown && !f.pressedSinceOffer)
        return Verdict::NoUserInput;
    if (!f.inputKnown && f.msSinceOffer < kEagerReadMs)
        return Verdict::TooSoon;
    if (f.readsOnItsOwn)
        return Verdict::KnownSelfReader;
    return Verdict::Paste;
}

bool ShowsSelfReader(Verdict verdict)
{
    return verdict == Verdict::TimeBeforeOffer || verdict == Verdict::NoUserInput || verdict == Verdict::TooSoon;
}

const char* VerdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Paste:
        return "paste";
    case Verdict::RelayOwnRead:
        return "the compositor's own read";
    case Verdict::ManagerRead:
        return "clipboard manager";
    case Verdict::TimeBeforeOffer:
        return "time from before the offer";
    case Verdict::NoUserInput:
        return "no key or button pressed since the offer";
    case Verdict::TooSoon:
        return "too soon after the offer";
    case Verdict::KnownSelfReader:
        return "reads every offer on its own";
    case Verdict::EveryOfferRead:
        return "one of the reads every offer gets";
    }
    return "?";
}

bool SelfReaders::Knows(std::uint32_t client, std::uint32_t pid)
{
    auto it = FClients.find(client);
    if (it == FClients.end() || !pid)
        return false;
    if (it->second != pid) {
        FClients.erase(it);
        return false;
    }
    return true;
}

} // namespace morunata
