// Whether one read of our clipboard offer is a paste, that is a read that a
// user caused, from what is known about the read when it comes: on X11 who
// reads and what the user pressed; on Wayland, where a read names no reader,
// how many reads an offer gets when nobody pastes.
#pragma once

#include <cstdint>
#include <map>

namespace morunata {

// Who the reading X client is, as far as its role shows.
enum class ReaderKind {
    Other,
    // The compositor's X window manager under XWayland: it relays every paste
    // of a native Wayland program, and reads new owners on its own too.
    Relay,
    // A clipboard manager: it owns CLIPBOARD_MANAGER, or runs as a program
    // known to copy every new owner.
    Manager,
    // A reader nobody can name (the Wayland data-control protocol tells us
    // nothing of who reads): judged by counting the reads of each offer.
    Unnamed,
};

struct ReadFacts {
    // The time the reader put in its request; 0 is CurrentTime.
    std::uint32_t requestTime = 0;
    // The server time at which the offer took the clipboard; 0 when unknown.
    std::uint32_t offerTime = 0;
    // Whether key and button presses can be seen at all, and whether the
    // user pressed any since the offer took the clipboard.
    bool inputKnown = false;
    bool pressedSinceOffer = false;
    // How long the offer has stood, by our own clock.
    std::int64_t msSinceOffer = 0;
    ReaderKind kind = ReaderKind::Other;
    // A relay that already read the text of this offer.
    bool relayReadThisOffer = false;
    // A client seen before reading offers on its own.
    bool readsOnItsOwn = false;
    // For an Unnamed reader: which read of the offer this is (1 for the
    // first), and how many reads an offer gets when nobody pastes (the
    // programs that read every offer), or -1 while that is not known yet.
    int readOfOffer = 0;
    int idleReads = -1;
};

enum class Verdict {
    Paste,
    // What the compositor reads on its own right after a new owner appears.
    RelayOwnRead,
    ManagerRead,
    // A time from before the offer: the reader was woken by the new owner.
    TimeBeforeOffer,
    NoUserInput,
    // Too soon after the offer to follow any user action (no input seen).
    TooSoon,
    KnownSelfReader,
    // One of the reads every offer gets from the programs that read every
    // new selection once (history tools such as `wl-paste --watch`).
    EveryOfferRead,
};

// A compositor copies a new owner within a few tens of milliseconds; a
// user's paste comes after the new offer that follows the paste before, so
// later than this.
constexpr std::int64_t kRelayOwnReadMs = 100;
// Without any sight of the user's input: reads this soon after an offer come
// from programs that read every new owner at once.
constexpr std::int64_t kEagerReadMs = 10;
// While it is not known how many reads an offer gets when nobody pastes,
// reads this soon after an offer are taken for those: a user who has just
// started playing cannot have switched programs and pasted yet.
constexpr std::int64_t kEveryOfferReadMs = 250;

Verdict JudgeRead(const ReadFacts& facts);

// Whether a read so judged shows that its client reads offers on its own.
bool ShowsSelfReader(Verdict verdict);

const char* VerdictName(Verdict verdict);

// The clients learned to read every offer on their own, by client (the base
// of its resource ids). The X server hands a closed client's base to a later
// client, so each is kept with its process id: another process behind the
// same base is a new client.
class SelfReaders {
public:
    // A client of unknown process (remote) is never taken for another.
    void Learn(std::uint32_t client, std::uint32_t pid)
    {
        if (pid)
            FClients[client] = pid;
    }
    // Whether the client may be a known one; Knows() tells with its process.
    bool Has(std::uint32_t client) const { return FClients.count(client) != 0; }
    bool Knows(std::uint32_t client, std::uint32_t pid);

private:
    std::map<std::uint32_t, std::uint32_t> FClients;
};

} // namespace morunata
