// Clipboard managers that take the clipboard over: which changes are no
// copy (a manager keeping the copy before, or putting it back once its owner
// went away), and how the play cycle answers a take-over of its offer: by
// offering again, so the pastes go on in order, and never for ever.
#include "clip/paste_session.h"
#include "clip/take_over_rule.h"
#include "fake_timer.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace morunata;
using morunata::test::FakeClock;

namespace {

ClipChange Copy(const char* text, std::int64_t atMs, std::uint64_t owner = 0)
{
    ClipChange change;
    change.text = text;
    change.atMs = atMs;
    change.owner = owner;
    return change;
}

ClipChange Emptied(std::int64_t atMs)
{
    ClipChange change;
    change.emptied = true;
    change.atMs = atMs;
    return change;
}

struct CopyCase {
    const char* name;
    std::vector<ClipChange> changes;
    std::vector<bool> takeOvers; // for each change
};

} // namespace

TEST(CopyTakeOversTest, OnlyAManagerKeepingOrRestoringTheCopyBeforeIsNoCopy)
{
    ClipChange own;
    own.ownOffer = true;
    own.atMs = 1050;
    ClipChange secret = Copy("a", 1050);
    secret.excluded = true;
    const std::vector<CopyCase> cases {
        { "kept at once by another owner (clipman, parcellite)", { Copy("a", 1000, 1), Copy("a", 1080, 2) },
            { false, true } },
        { "kept by an owner that cannot be named (Wayland)", { Copy("a", 1000), Copy("a", 1080) }, { false, true } },
        { "kept late on a busy machine", { Copy("a", 1000), Copy("a", 1000 + kTakeOverMs) }, { false, true } },
        { "the same text copied again much later", { Copy("a", 1000), Copy("a", 1001 + kTakeOverMs) },
            { false, false } },
        { "the same program copying the same text again", { Copy("a", 1000, 1), Copy("a", 1100, 1) },
            { false, false } },
        { "another text at once", { Copy("a", 1000, 1), Copy("b", 1010, 2) }, { false, false } },
        { "put back when its owner quit (klipper, diodon), minutes later",
            { Copy("a", 1000, 1), Emptied(600000), Copy("a", 600040, 2) }, { false, false, true } },
        { "put back too late to be a manager's",
            { Copy("a", 1000, 1), Emptied(600000), Copy("a", 600001 + kTakeOverMs, 2) }, { false, false, false } },
        { "another text after the emptying", { Copy("a", 1000, 1), Emptied(5000), Copy("b", 5010, 2) },
            { false, false, false } },
        { "a chain of managers each taking the one before",
            { Copy("a", 1000, 1), Copy("a", 1050, 2), Copy("a", 1100, 3) }, { false, true, true } },
        { "a copy between breaks the chain", { Copy("a", 1000), Copy("b", 1010), Copy("a", 1020) },
            { false, false, false } },
        { "our own offer between", { Copy("a", 1000), own, Copy("a", 1100) }, { false, false, false } },
        { "a secret between", { Copy("a", 1000), secret, Copy("a", 1100) }, { false, false, false } },
        { "no time known (a platform that tells none)", { Copy("a", 0), Copy("a", 0) }, { false, false } },
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CopyTakeOvers rule;
        std::vector<bool> got;
        for (const ClipChange& change : c.changes)
            got.push_back(rule.IsTakeOver(change));
        EXPECT_EQ(got, c.takeOvers);
    }
}

TEST(CopyTakeOversTest, TellsTheTextTheClipboardHoldsOnlyWhereTheChangesSayIt)
{
    ClipChange own;
    own.ownOffer = true;
    ClipChange secret = Copy("pw", 1100);
    secret.excluded = true;
    ClipChange image;
    ClipChange failed = Copy("", 1100);
    failed.text.reset();
    failed.failure = "unreadable";
    struct Case {
        const char* name;
        std::vector<ClipChange> changes;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases {
        { "nothing seen", {}, std::nullopt },
        { "a copy", { Copy("a", 1000) }, "a" },
        { "a copy kept by a manager", { Copy("a", 1000, 1), Copy("a", 1050, 2) }, "a" },
        { "emptied (its owner quit)", { Copy("a", 1000), Emptied(5000) }, std::nullopt },
        { "emptied and put back", { Copy("a", 1000), Emptied(5000), Copy("a", 5040, 2) }, "a" },
        { "a secret last", { Copy("a", 1000), secret }, std::nullopt },
        { "an image last", { Copy("a", 1000), image }, std::nullopt },
        { "a copy that could not be read", { Copy("a", 1000), failed }, std::nullopt },
        { "our own offer last", { Copy("a", 1000), own }, std::nullopt },
        { "a copy after a secret", { secret, Copy("b", 1200) }, "b" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyTakeOvers rule;
        for (const ClipChange& change : c.changes)
            rule.IsTakeOver(change);
        EXPECT_EQ(rule.ClipboardText(), c.text);
    }
}

TEST(OfferTakeOversTest, AnswersWhatReadTheOfferBoundedInARow)
{
    struct Case {
        const char* name;
        TakeOverFacts facts;
        bool answered;
    };
    const std::vector<Case> cases {
        { "the new owner read the offer (X11)", { true, 5000 }, true },
        { "the new owner read nothing of it: a user's copy (X11)", { false, 10 }, false },
        { "read just before, reader unknown (Wayland)", { std::nullopt, 60 }, true },
        { "read long before, reader unknown", { std::nullopt, kTakeOverMs + 1 }, false },
        { "never read, reader unknown", { std::nullopt, -1 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfferTakeOvers rule;
        EXPECT_EQ(rule.Answer(c.facts), c.answered);
    }
    OfferTakeOvers rule;
    for (int i = 0; i < OfferTakeOvers::kMaxAnswers; ++i)
        EXPECT_TRUE(rule.Answer({ true, 0 }));
    EXPECT_FALSE(rule.Answer({ true, 0 }));
    rule.Reset(); // a paste came
    EXPECT_TRUE(rule.Answer({ true, 0 }));
}

namespace {

// A clipboard with one manager on it. The manager reads every new offer at
// once and, like clipman or parcellite in their keep modes, takes the
// clipboard over with the text it read when that is new to it; takesAll:
// whatever it read.
struct ManagedBoard : ClipboardSystem {
    struct Server : TPasteServer {
        ManagedBoard& board;
        explicit Server(ManagedBoard& b)
            : board(b)
        {
        }
        bool Offer(std::uint64_t offer) override
        {
            ++board.offers;
            board.standing = offer;
            board.ours = true;
            board.unread = true;
            return true;
        }
        void Withdraw() override { board.ours = false; }
        bool Holds() const override { return board.ours; }
    };

    FakeClock clock;
    TPasteSession* session = nullptr;
    std::optional<bool> namesReaders; // X11 tells who read; Wayland nothing
    bool takesAll = false;
    std::uint64_t standing = 0;
    bool ours = false, unread = false;
    int offers = 0;
    std::string managerText; // what the manager last kept
    std::string clipboard; // what a paste gets when the manager holds it

    std::unique_ptr<TClipWatcher> CreateClipWatcher(TChangeProc) override { return nullptr; }
    std::unique_ptr<TPasteServer> CreatePasteServer(TPasteSession&) override { return std::make_unique<Server>(*this); }
    std::unique_ptr<TTimer> CreateTimer(TNotifyProc fire) override { return clock.MakeTimer(std::move(fire)); }

    // Lets the manager see each new offer, the answers to its take-overs
    // included, as time passes.
    void Run(std::int64_t ms)
    {
        for (std::int64_t t = 0; t < ms; ++t) {
            if (ours && unread) {
                unread = false;
                std::optional<std::string> text = session->Serve(standing, [] { return false; });
                if (text && (takesAll || *text != managerText)) {
                    managerText = clipboard = *text;
                    ours = false;
                    session->TakenOver(standing, namesReaders ? std::optional<bool>(true) : std::nullopt);
                }
            }
            clock.Advance(1);
        }
    }
    std::string Paste()
    {
        std::string got = ours ? session->Serve(standing, [] { return true; }).value_or("") : clipboard;
        Run(1000);
        return got;
    }
};

struct Player {
    std::vector<std::string> entries { "P1", "P2", "P3", "P4", "P5" };
    std::size_t selected = 0;
    bool playing = true;
    std::optional<std::string> Render()
    {
        if (!playing)
            return std::nullopt;
        std::string text = entries[selected];
        selected = (selected + 1) % entries.size();
        return text;
    }
    std::optional<std::string> Peek() const
    {
        return playing ? std::optional<std::string>(entries[selected]) : std::nullopt;
    }
};

class TakenOverSessionTest : public ::testing::TestWithParam<std::optional<bool>> {
protected:
    void SetUp() override
    {
        board.namesReaders = GetParam();
        board.session = session.get();
    }
    Player player;
    ManagedBoard board;
    std::unique_ptr<TPasteSession> session
        = board.CreatePasteSession({ [this] { return player.Render(); }, [this] { return player.Peek(); } });
};

} // namespace

TEST_P(TakenOverSessionTest, AKeepingManagerIsAnsweredAndTwelvePastesComeInOrder)
{
    session->OfferText();
    board.Run(1000);
    std::vector<std::string> got;
    for (int i = 0; i < 12; ++i)
        got.push_back(board.Paste());
    EXPECT_EQ(
        got, (std::vector<std::string> { "P1", "P2", "P3", "P4", "P5", "P1", "P2", "P3", "P4", "P5", "P1", "P2" }));
    // Each offer taken over once and made again once: no loop.
    EXPECT_LE(board.offers, 2 * 13 + 2);
    session->Stop();
    EXPECT_FALSE(board.ours);
    // A take-over after STOP is not answered.
    const int offers = board.offers;
    session->TakenOver(board.standing, true);
    board.Run(1000);
    EXPECT_EQ(board.offers, offers);
}

TEST_P(TakenOverSessionTest, AManagerThatTakesEveryOfferIsAnsweredOnlyABoundedNumberOfTimes)
{
    board.takesAll = true;
    session->OfferText();
    board.Run(5000);
    EXPECT_EQ(board.offers, 1 + OfferTakeOvers::kMaxAnswers);
    EXPECT_FALSE(board.ours);
    // It holds the selected entry; a paste then is the manager's, and the
    // next PLAY offers afresh.
    EXPECT_EQ(board.Paste(), "P1");
    session->OfferText();
    board.Run(5000);
    EXPECT_EQ(board.offers, 2 * (1 + OfferTakeOvers::kMaxAnswers));
}

TEST_P(TakenOverSessionTest, ALossNoManagerCausedOrAfterPlayEndedIsLeftAlone)
{
    session->OfferText();
    board.Run(3000); // the manager kept P1 and was answered
    const int offers = board.offers;
    // A user's copy while playing: the new owner never read our offer (X11),
    // or nothing read it lately (Wayland).
    board.ours = false;
    session->TakenOver(board.standing, board.namesReaders ? std::optional<bool>(false) : std::nullopt);
    board.Run(1000);
    EXPECT_EQ(board.offers, offers);

    // Playing ended without STOP (RECORD): the clipboard stays theirs.
    session->OfferText();
    board.Run(1); // read by the manager
    player.playing = false;
    board.ours = false;
    session->TakenOver(board.standing, board.namesReaders);
    board.Run(1000);
    EXPECT_EQ(board.offers, offers + 1);
}

// A keeping manager has every entry we offered in its history, the last
// one newest; it puts that back whenever the clipboard empties. At STOP the
// clipboard gets the user's own last copy back instead, the manager keeps
// that, and it is not chased.
TEST_P(TakenOverSessionTest, AtStopTheManagerKeepsTheUsersLastCopyAndNoEntryOfOurs)
{
    session->OfferText("the user's copy");
    board.Run(1000);
    EXPECT_EQ(board.Paste(), "P1");
    EXPECT_EQ(board.Paste(), "P2");
    const int offers = board.offers;
    session->Stop();
    board.Run(5000);
    EXPECT_EQ(board.offers, offers + 1);
    EXPECT_EQ(board.managerText, "the user's copy");
    EXPECT_EQ(board.Paste(), "the user's copy");
}

INSTANTIATE_TEST_SUITE_P(ReadersNamedOrNot, TakenOverSessionTest,
    ::testing::Values(std::optional<bool>(true), std::nullopt),
    [](const auto& info) { return info.param ? std::string("X11") : std::string("Wayland"); });
