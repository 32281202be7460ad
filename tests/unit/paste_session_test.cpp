// The play cycle of every platform with a fake clock: one render per paste,
// the re-offer, STOP, offers the system refuses, and the judgement of reads
// that name no reader (history tools that read every offer, and pastes).
#include "clip/paste_session.h"
#include "fake_timer.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace morunata;
using morunata::test::FakeClock;

namespace {

// A list of entries played from the first: a paste gets the selected entry
// and moves the selection on, wrapping.
struct Player {
    std::vector<std::string> entries { "P1", "P2", "P3", "P4", "P5" };
    std::size_t selected = 0;
    bool playing = true;
    int renders = 0;
    std::optional<std::string> Render()
    {
        if (!playing)
            return std::nullopt;
        ++renders;
        std::string text = entries[selected];
        selected = (selected + 1) % entries.size();
        return text;
    }
    std::optional<std::string> Peek() const
    {
        return playing ? std::optional<std::string>(entries[selected]) : std::nullopt;
    }
};

// A clipboard whose server counts offers and can be made to refuse them.
struct FakeBoard : ClipboardSystem {
    struct Server : TPasteServer {
        FakeBoard& board;
        explicit Server(FakeBoard& b)
            : board(b)
        {
        }
        bool Offer(std::uint64_t offer) override
        {
            if (board.busy) {
                ++board.refusals;
                return false;
            }
            board.offerTimes.push_back(board.clock.now);
            board.standing = offer;
            board.withdrawn = false;
            board.taken = false;
            return true;
        }
        void Withdraw() override { board.withdrawn = true; }
        bool Holds() const override { return board.tellsOwner && !board.withdrawn && !board.taken; }
    };

    FakeClock clock;
    std::uint64_t standing = 0;
    std::vector<std::int64_t> offerTimes;
    bool busy = false, withdrawn = false;
    // Whether the server can tell that its offer still owns the clipboard,
    // and whether another program has taken it since the last offer.
    bool tellsOwner = false, taken = false;
    int refusals = 0;

    std::unique_ptr<TClipWatcher> CreateClipWatcher(TChangeProc) override { return nullptr; }
    std::unique_ptr<TPasteServer> CreatePasteServer(TPasteSession&) override { return std::make_unique<Server>(*this); }
    std::unique_ptr<TTimer> CreateTimer(TNotifyProc fire) override { return clock.MakeTimer(std::move(fire)); }
};

class PasteSessionTest : public ::testing::Test {
protected:
    std::optional<std::string> Paste()
    {
        return session->Serve(board.standing, [] { return true; });
    }
    std::optional<std::string> Read()
    {
        return session->Serve(board.standing, [] { return false; });
    }

    Player player;
    FakeBoard board;
    std::unique_ptr<TPasteSession> session
        = board.CreatePasteSession({ [this] { return player.Render(); }, [this] { return player.Peek(); } });
};

} // namespace

TEST_F(PasteSessionTest, OnePasteRendersOnceAndTheOfferFollows100MsLater)
{
    session->OfferText();
    EXPECT_EQ(board.offerTimes, (std::vector<std::int64_t> { 0 }));
    EXPECT_EQ(Read(), "P1"); // a read that is no paste moves nothing
    board.clock.Advance(500);
    EXPECT_EQ(Paste(), "P1");
    // The paste's other requests, and anyone else, until the next offer.
    EXPECT_EQ(Paste(), "P1");
    EXPECT_EQ(Read(), "P1");
    EXPECT_EQ(player.renders, 1);
    board.clock.Advance(99);
    EXPECT_EQ(board.offerTimes.size(), 1u);
    board.clock.Advance(1);
    EXPECT_EQ(board.offerTimes, (std::vector<std::int64_t> { 0, 600 }));
    EXPECT_EQ(Paste(), "P2");
    // A read of an offer that no longer stands gets nothing.
    EXPECT_EQ(session->Serve(board.standing - 1, [] { return true; }), std::nullopt);
    EXPECT_EQ(player.renders, 2);
}

TEST_F(PasteSessionTest, StopCancelsTheReofferAndWithdrawsTheOffer)
{
    session->Stop(); // before any offer: nothing to give up
    EXPECT_FALSE(board.withdrawn);
    session->OfferText();
    EXPECT_EQ(Paste(), "P1");
    session->Stop();
    // No entry we offered stays behind, the last one pasted included, once
    // its paste has had the time a re-offer waits.
    board.clock.Advance(TPasteSession::kReofferDelayMs);
    EXPECT_TRUE(board.withdrawn);
    board.clock.Advance(1000);
    EXPECT_EQ(board.offerTimes.size(), 1u);
    EXPECT_EQ(Paste(), std::nullopt);
    EXPECT_EQ(Read(), std::nullopt);
    EXPECT_FALSE(session->Peek(board.standing).has_value());

    // Playing ended without STOP (RECORD): the due re-offer gives the
    // clipboard up instead.
    session->OfferText();
    EXPECT_FALSE(board.withdrawn);
    EXPECT_EQ(Paste(), "P2");
    player.playing = false;
    board.clock.Advance(100);
    EXPECT_EQ(board.offerTimes.size(), 2u);
    EXPECT_TRUE(board.withdrawn);
    EXPECT_EQ(Paste(), std::nullopt);
}

// TAKE's last paste ends play from inside that paste. Its program may still
// be taking the text, and one that sees the clipboard emptied meanwhile
// gives its paste up (wl-paste does), so the offer stands as long as the
// re-offer would wait.
TEST_F(PasteSessionTest, AStopRightAfterAPasteLetsThatPasteFinish)
{
    session->OfferText();
    board.clock.Advance(500);
    EXPECT_EQ(Paste(), "P1");
    board.clock.Advance(1);
    session->Stop();
    EXPECT_FALSE(board.withdrawn);
    EXPECT_EQ(Paste(), "P1"); // the paste's other requests
    board.clock.Advance(TPasteSession::kReofferDelayMs - 2);
    EXPECT_FALSE(board.withdrawn);
    board.clock.Advance(1);
    EXPECT_TRUE(board.withdrawn);
    EXPECT_EQ(board.offerTimes, (std::vector<std::int64_t> { 0 })); // no re-offer after STOP
    EXPECT_EQ(Paste(), std::nullopt);
    EXPECT_EQ(Read(), std::nullopt);
    EXPECT_EQ(player.renders, 1);

    // PLAY again within that wait: the new offer stands, and the wait of
    // the STOP before withdraws nothing.
    session->OfferText();
    EXPECT_EQ(Paste(), "P2");
    session->Stop();
    session->OfferText();
    board.clock.Advance(1000);
    EXPECT_FALSE(board.withdrawn);
    EXPECT_EQ(Paste(), "P3");

    // STOP long after the paste: the offer goes at once.
    board.clock.Advance(TPasteSession::kReofferDelayMs);
    session->Stop();
    EXPECT_TRUE(board.withdrawn);
}

// STOP gives the clipboard back the text it held before PLAY (the user's
// last copy), where that is known and the clipboard is still ours: no entry
// we offered stays on it, nor as the newest text a manager saw.
TEST_F(PasteSessionTest, StopGivesBackTheTextBeforePlayOnlyWhereTheClipboardIsStillOurs)
{
    struct Case {
        const char* name;
        std::optional<std::string> before;
        bool tellsOwner;
        bool pasteRightBeforeStop;
        bool takenWhilePlaying;
        std::optional<std::string> afterStop; // what a read of the clipboard gets from us
        bool ranOut = false; // play ended by itself (TAKE, ONCE), not by the user
    };
    const std::vector<Case> cases {
        { "known and still ours", "mine", true, false, false, "mine" },
        { "known, STOP right after a paste", "mine", true, true, false, "mine" },
        { "known, but the user copied while playing", "mine", true, false, true, std::nullopt },
        { "known, on a platform that cannot tell its owner", "mine", false, false, false, std::nullopt },
        { "not known (PLAY while stopped)", std::nullopt, true, false, false, std::nullopt },
        { "known, but play ran out with its last paste", "mine", true, true, false, std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player p;
        FakeBoard b;
        b.tellsOwner = c.tellsOwner;
        auto s = b.CreatePasteSession({ [&p] { return p.Render(); }, [&p] { return p.Peek(); } });
        s->OfferText(c.before);
        b.clock.Advance(500);
        EXPECT_EQ(s->Serve(b.standing, [] { return true; }), "P1");
        if (!c.pasteRightBeforeStop)
            b.clock.Advance(TPasteSession::kReofferDelayMs);
        if (c.takenWhilePlaying) {
            b.taken = true;
            s->TakenOver(b.standing, false);
        }
        s->Stop(!c.ranOut);
        b.clock.Advance(TPasteSession::kReofferDelayMs);
        const std::size_t offers = b.offerTimes.size();
        const std::uint64_t standing = b.standing;
        // Every read gets the same, none moves the list, and nothing follows.
        for (bool paste : { true, false, true })
            EXPECT_EQ(s->Serve(b.standing, [paste] { return paste; }), c.afterStop);
        EXPECT_EQ(s->Peek(b.standing), c.afterStop);
        s->TakenOver(b.standing, true); // a manager keeping it is not answered
        b.clock.Advance(5000);
        EXPECT_EQ(b.offerTimes.size(), offers);
        EXPECT_EQ(b.standing, standing);
        EXPECT_EQ(b.withdrawn, !c.afterStop);
        EXPECT_EQ(p.renders, 1);
    }
}

// The text given back stays the clipboard's until someone else copies: a
// second STOP keeps it, and a PLAY over it gives it back again at its STOP.
TEST_F(PasteSessionTest, TheTextGivenBackOutlastsStopAndPlayWhileItIsTheClipboards)
{
    board.tellsOwner = true;
    session->OfferText("mine");
    session->Stop();
    const std::uint64_t givenBack = board.standing;
    session->Stop();
    EXPECT_EQ(board.standing, givenBack);
    EXPECT_FALSE(board.withdrawn);
    EXPECT_EQ(Read(), "mine");

    session->OfferText(); // PLAY while stopped: the program read nothing
    EXPECT_EQ(Paste(), "P1");
    board.clock.Advance(TPasteSession::kReofferDelayMs);
    session->Stop();
    EXPECT_EQ(Read(), "mine");

    // Another program copied since: the next PLAY's STOP leaves that alone.
    board.taken = true;
    session->OfferText();
    session->Stop();
    EXPECT_EQ(Read(), std::nullopt);
    EXPECT_TRUE(board.withdrawn);
}

TEST_F(PasteSessionTest, ARefusedOfferIsTriedAgainUntilTakenOrStop)
{
    session->OfferText();
    EXPECT_EQ(Paste(), "P1");
    board.busy = true; // a program holds the clipboard open for 5 s
    board.clock.Advance(5000);
    EXPECT_GT(board.refusals, 100);
    // Meanwhile the offer before still stands and serves what it served.
    EXPECT_EQ(Paste(), "P1");
    EXPECT_EQ(player.renders, 1);
    board.busy = false;
    board.clock.Advance(TPasteSession::kBusyRetryMs);
    ASSERT_EQ(board.offerTimes.size(), 2u);
    EXPECT_EQ(Paste(), "P2"); // not the same entry again

    board.busy = true;
    session->OfferText();
    session->Stop();
    const int refusals = board.refusals;
    board.busy = false;
    board.clock.Advance(1000);
    EXPECT_EQ(board.refusals, refusals);
    EXPECT_EQ(board.offerTimes.size(), 2u);
}

// The user is told of a wait long enough to notice, once, and told again
// when it ends: by an offer taken, by STOP, or by playing that ended meanwhile.
TEST_F(PasteSessionTest, ALongWaitForTheClipboardIsToldAndItsEnd)
{
    std::vector<std::pair<std::int64_t, bool>> told;
    session = board.CreatePasteSession({ [this] { return player.Render(); }, [this] { return player.Peek(); },
        [&](bool waiting) { told.emplace_back(board.clock.now, waiting); } });
    session->OfferText();
    EXPECT_EQ(Paste(), "P1");

    // A busy neighbour's short refusals are not told.
    board.busy = true;
    board.clock.Advance(TPasteSession::kReofferDelayMs + TPasteSession::kWaitShownMs - TPasteSession::kBusyRetryMs);
    board.busy = false;
    board.clock.Advance(TPasteSession::kBusyRetryMs);
    EXPECT_EQ(board.offerTimes.size(), 2u);
    EXPECT_TRUE(told.empty());

    // A paste that holds the clipboard 3 s: told from 250 ms into the wait
    // until the re-offer is taken.
    EXPECT_EQ(Paste(), "P2");
    const std::int64_t shown = board.clock.now + TPasteSession::kReofferDelayMs + TPasteSession::kWaitShownMs;
    board.busy = true;
    board.clock.Advance(3000);
    board.busy = false;
    board.clock.Advance(TPasteSession::kBusyRetryMs);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], std::make_pair(shown, true));
    EXPECT_EQ(told[1], std::make_pair(board.clock.now, false));
    EXPECT_EQ(Paste(), "P3");

    // STOP ends a wait; so does playing ended meanwhile (RECORD), and then
    // no offer takes the clipboard back once it is free.
    for (bool stop : { true, false }) {
        told.clear();
        board.busy = true;
        board.clock.Advance(1000);
        ASSERT_EQ(told.size(), 1u);
        const std::size_t offers = board.offerTimes.size();
        if (stop)
            session->Stop();
        else
            player.playing = false;
        board.busy = false;
        board.clock.Advance(1000);
        EXPECT_EQ(told.size(), 2u) << stop;
        EXPECT_FALSE(told.back().second) << stop;
        EXPECT_EQ(board.offerTimes.size(), offers) << stop;
        player.playing = true;
        session->OfferText();
        EXPECT_EQ(Paste(), "P4") << stop;
        player.selected = 3;
    }
}

TEST_F(PasteSessionTest, ACallbackErrorEndsTheCycleUntilPlay)
{
    session = board.CreatePasteSession(
        { []() -> std::optional<std::string> { throw std::runtime_error("boom"); }, [this] { return player.Peek(); } });
    session->OfferText();
    EXPECT_THROW(Paste(), std::runtime_error);
    EXPECT_EQ(Paste(), std::nullopt);
    board.clock.Advance(1000);
    EXPECT_EQ(board.offerTimes.size(), 1u);
}

namespace {

// Readers of Wayland offers, which name no reader. A history tool reads
// every offer once, delayMs after it is made, and the standing one when it
// starts; a paste reads the standing
// offer when the user pastes, unless its program still holds the text of
// that offer (GTK, Firefox and Qt programs keep an offer's text and never
// ask for it again).
struct Watcher {
    std::int64_t delayMs = 2;
    std::int64_t from = 0;
    std::int64_t until = 1 << 30;
    bool readsAtStart = true; // false: the same tool as before, slower from now
};

struct Scenario {
    const char* name;
    std::vector<Watcher> watchers;
    std::vector<std::int64_t> pastes; // the times of the user's pastes
    std::vector<std::string> pasted; // what those pastes got
    // Offers made in all, so nothing loops: PLAY's, the re-offer after each
    // paste, and PLAY's made again after a history tool's first read.
    std::size_t maxOffers;
    std::int64_t runUntil = 8000;
};

struct Outcome {
    std::vector<std::string> pasted;
    std::size_t offers = 0;
};

Outcome Play(const Scenario& s)
{
    Player player;
    FakeBoard board;
    auto session = board.CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    std::multimap<std::int64_t, std::uint64_t> reads; // time -> offer read
    std::size_t seenOffers = 0;
    std::uint64_t cachedOffer = 0;
    std::string cachedText;
    Outcome run;
    session->OfferText();
    std::size_t nextPaste = 0;
    for (std::int64_t t = 0; t <= s.runUntil; ++t) {
        board.clock.AdvanceTo(t);
        for (const Watcher& w : s.watchers)
            if (w.from > 0 && w.from == t && w.readsAtStart)
                reads.emplace(t + w.delayMs, board.standing);
        // Every watcher hears of each new offer and reads it a little later.
        for (; seenOffers < board.offerTimes.size(); ++seenOffers)
            for (const Watcher& w : s.watchers)
                if (board.offerTimes[seenOffers] >= w.from && board.offerTimes[seenOffers] < w.until)
                    reads.emplace(board.offerTimes[seenOffers] + w.delayMs, board.standing);
        for (auto it = reads.begin(); it != reads.end() && it->first <= t; it = reads.erase(it))
            session->ServeUnnamed(it->second);
        if (nextPaste < s.pastes.size() && s.pastes[nextPaste] == t) {
            ++nextPaste;
            if (cachedOffer != board.standing) {
                cachedOffer = board.standing;
                cachedText = session->ServeUnnamed(board.standing).value_or("(nothing)");
            }
            run.pasted.push_back(cachedText);
        }
    }
    run.offers = board.offerTimes.size();
    return run;
}

const std::vector<std::string> kInOrder { "P1", "P2", "P3", "P4", "P5", "P1", "P2" };
// Two pastes 140 ms apart, then five 1 s apart.
const std::vector<std::int64_t> kDoubleThenCalm { 1000, 1140, 2140, 3140, 4140, 5140, 6140 };

} // namespace

TEST(UnnamedReads, EveryPasteMovesOnceAndHistoryToolsNever)
{
    const Scenario scenarios[] = {
        { "a history tool alone", { { 2 } }, {}, {}, 2 },
        { "a slow history tool alone", { { 180 } }, {}, {}, 2 },
        { "pastes alone", {}, kDoubleThenCalm, kInOrder, 8 },
        { "history tool, then the quick paste after it", { { 2 } }, kDoubleThenCalm, kInOrder, 9 },
        // The paste 37 ms after the re-offer, the tool's read of it later.
        { "quick paste, then the history tool's read", { { 60 } }, { 1000, 1137, 2137, 3137, 4137, 5137, 6137 },
            kInOrder, 9 },
        { "two history tools", { { 2 }, { 5 } }, kDoubleThenCalm, kInOrder, 9 },
        { "history tool quits", { { 2, 0, 2500 } }, { 1000, 2000, 3500, 4600, 5700, 6800, 7900 }, kInOrder, 9 },
        // Its first reads cannot be told from pastes: they take P3..P1,
        // until it has read re-offers in step with them for too long.
        { "history tool starts while playing", { { 2, 3000 } }, { 1000, 2000, 4500, 5500, 6500 },
            { "P1", "P2", "P2", "P3", "P4" }, 10 },
        // Pastes as quick as a user's: none of them is taken for a tool.
        { "a paste every 330 ms", {}, { 1000, 1330, 1660, 1990, 2320, 2650, 2980 }, kInOrder, 8 },
        { "four pastes 140 ms apart", {}, { 1000, 1140, 1280, 1420, 2420, 3420, 4420 }, kInOrder, 8 },
        { "nothing reads the first offer", {}, { 3000, 4000 }, { "P1", "P2" }, 3 },
        // A paste that soon is taken for a tool's read: it repeats once,
        // and PLAY's offer made again lets the program ask again.
        { "a paste right after PLAY", {}, { 100, 1100, 2100 }, { "P1", "P1", "P2" }, 4 },
        { "a history tool and a paste right after PLAY", { { 2 } }, { 100, 1100, 2100 }, { "P1", "P1", "P2" }, 4 },
        // Under load a tool reads late, after a paste of the same offer.
        { "late history tool read under load", { { 2, 0, 1500 }, { 400, 1500, 1 << 30, false } },
            { 1000, 1300, 2300, 3300, 4300, 5300, 6300 }, kInOrder, 9 },
    };
    for (const Scenario& s : scenarios) {
        Outcome run = Play(s);
        EXPECT_EQ(run.pasted, s.pasted) << s.name;
        EXPECT_LE(run.offers, s.maxOffers) << s.name;
    }
}

TEST(UnnamedReads, AHistoryToolNeverLoopsTheOffers)
{
    // A tool alone for a long while: PLAY's offer, made once more to count
    // its reads, and nothing after it.
    Scenario alone { "alone", { { 2 } }, {}, {}, 0, 30000 };
    EXPECT_EQ(Play(alone).offers, 2u);
    // A tool that starts while playing is taken for a paste at most a few
    // times, and then never again: PLAY's offer, and one re-offer for its
    // first read and for each of its quick reads but the last.
    Scenario starts { "starts", { { 2, 500 } }, {}, {}, 0, 30000 };
    EXPECT_EQ(Play(starts).offers, 2u + EveryOfferReaders::kQuickRendersToLearn);
}
