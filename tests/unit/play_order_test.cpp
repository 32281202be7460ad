#include "app/play_order.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace morunata;

namespace {

constexpr PlayOptions kForward {};
constexpr PlayOptions kReverse { true, false, false };
constexpr PlayOptions kTake { false, true, false };
constexpr PlayOptions kOnce { false, false, true };
constexpr PlayOptions kReverseTake { true, true, false };
constexpr PlayOptions kReverseOnce { true, false, true };
constexpr PlayOptions kTakeOnce { false, true, true };
constexpr PlayOptions kAll { true, true, true };

std::string Name(PlayOptions o)
{
    std::string name = std::string(o.reverse ? "R" : "-") + (o.take ? "T" : "-") + (o.once ? "O" : "-");
    return name;
}

TEST(PlayOrder, OnePasteFromEachPlaceOfTheList)
{
    struct Case {
        int count, selected;
        PlayOptions options;
        PlayStep step; // served, taken, select, ends
    } cases[] = {
        // Forward wraps from the last row to the first.
        { 3, 0, kForward, { 0, false, 1, false } },
        { 3, 2, kForward, { 2, false, 0, false } },
        { 1, 0, kForward, { 0, false, 0, false } },
        // REVERSE moves up and wraps from the first row to the last.
        { 3, 2, kReverse, { 2, false, 1, false } },
        { 3, 0, kReverse, { 0, false, 2, false } },
        // TAKE: the follower moves into the taken row's place; from the
        // last row it wraps to the first; the one before, with REVERSE.
        { 3, 1, kTake, { 1, true, 1, false } },
        { 3, 2, kTake, { 2, true, 0, false } },
        { 3, 1, kReverseTake, { 1, true, 0, false } },
        { 3, 0, kReverseTake, { 0, true, 1, false } },
        // The last entry taken ends play, in any direction.
        { 1, 0, kTake, { 0, true, -1, true } },
        { 1, 0, kReverseTake, { 0, true, -1, true } },
        { 1, 0, kAll, { 0, true, -1, true } },
        // ONCE: play ends at the end in its direction; the selection goes
        // back to where the next PLAY starts.
        { 3, 1, kOnce, { 1, false, 2, false } },
        { 3, 2, kOnce, { 2, false, 0, true } },
        { 3, 0, kReverseOnce, { 0, false, 2, true } },
        { 3, 2, kReverseOnce, { 2, false, 1, false } },
        { 1, 0, kOnce, { 0, false, 0, true } },
        // TAKE and ONCE: ends at the edge with entries left.
        { 3, 2, kTakeOnce, { 2, true, 0, true } },
        { 3, 0, kTakeOnce, { 0, true, 0, false } },
        { 3, 0, kAll, { 0, true, 1, true } },
        { 3, 2, kAll, { 2, true, 1, false } },
        // No row selected: play starts at the first row, or the last with REVERSE.
        { 3, -1, kForward, { 0, false, 1, false } },
        { 3, 7, kForward, { 0, false, 1, false } },
        { 3, -1, kReverse, { 2, false, 1, false } },
        { 3, -1, kReverseOnce, { 2, false, 1, false } },
        // An empty list hands out nothing; play that ends is at its end.
        { 0, -1, kForward, { -1, false, -1, false } },
        { 0, -1, kReverse, { -1, false, -1, false } },
        { 0, -1, kTake, { -1, false, -1, true } },
        { 0, -1, kOnce, { -1, false, -1, true } },
    };
    for (const Case& c : cases) {
        const PlayStep got = NextPlay(c.count, c.selected, c.options);
        EXPECT_EQ(got, c.step) << Name(c.options) << " count " << c.count << " selected " << c.selected << ": got "
                               << got.served << (got.taken ? " taken" : "") << " select " << got.select
                               << (got.ends ? " ends" : "");
    }
}

// Pastes until play ends (or 8 pastes), from the start row of a list of
// five: the entries handed out, by their original number.
std::string Walk(PlayOptions options, int count = 5)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += static_cast<char>('a' + i);
    std::string served;
    int selected = PlayStart(count, options);
    for (int paste = 0; paste < 8; ++paste) {
        const PlayStep step = NextPlay(static_cast<int>(list.size()), selected, options);
        if (step.served < 0)
            break;
        served += list[static_cast<std::size_t>(step.served)];
        if (step.taken)
            list.erase(static_cast<std::size_t>(step.served), 1);
        selected = step.select;
        if (step.ends)
            break;
    }
    return served;
}

TEST(PlayOrder, AWholePlayInEachMode)
{
    EXPECT_EQ(Walk(kForward), "abcdeabc");
    EXPECT_EQ(Walk(kReverse), "edcbaedc");
    EXPECT_EQ(Walk(kTake), "abcde");
    EXPECT_EQ(Walk(kReverseTake), "edcba");
    EXPECT_EQ(Walk(kOnce), "abcde");
    EXPECT_EQ(Walk(kReverseOnce), "edcba");
    EXPECT_EQ(Walk(kTakeOnce), "abcde");
    EXPECT_EQ(Walk(kAll), "edcba");
    EXPECT_EQ(Walk(kTake, 1), "a");
    EXPECT_EQ(Walk(kOnce, 0), "");
}

TEST(PlayOrder, EntriesLeftAndTheStatusText)
{
    struct Case {
        int count, selected;
        PlayOptions options;
        std::optional<int> left;
        const char* status;
    } cases[] = {
        { 5, 1, kForward, std::nullopt, "" },
        { 5, 1, kReverse, std::nullopt, " [REVERSE]" },
        { 5, 1, kTake, 5, " 5 LEFT [TAKE]" },
        { 5, 1, kOnce, 4, " 4 LEFT [ONCE]" },
        { 5, 1, kReverseOnce, 2, " 2 LEFT [REVERSE ONCE]" },
        { 5, 1, kTakeOnce, 4, " 4 LEFT [TAKE ONCE]" },
        { 5, -1, kAll, 5, " 5 LEFT [REVERSE TAKE ONCE]" },
        { 0, -1, kTake, 0, " 0 LEFT [TAKE]" },
        { 0, -1, kReverse, std::nullopt, " [REVERSE]" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntriesLeft(c.count, c.selected, c.options), c.left) << Name(c.options);
        EXPECT_EQ(PlayStatusText(c.count, c.selected, c.options), c.status) << Name(c.options);
    }
}

} // namespace
