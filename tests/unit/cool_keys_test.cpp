/*
 * Tests hot keys from the id counter up to the list that dispatches presses. A TCoolKey draws an
 * id and tries to register one combination; TCoolKeys keeps the accepted ones and attaches itself
 * to the system to receive press notices. Pressing a combination on the fake finds the holder's id
 * and passes it to the attached callback, which looks up the entry and runs its procedure. The
 * recorded calls show in which order keys are taken and withdrawn.
 */
#include "fake_hot_key_system.h"
#include "hotkey/cool_keys.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace morunata;
using namespace morunata::testkeys;

namespace {

constexpr std::uint32_t VK_F1 = 0x70;
constexpr std::uint32_t VK_F2 = 0x71;
constexpr std::uint32_t VK_F3 = 0x72;

// The id counter belongs to the whole run and is never reset, so the first
// key of the run is made while the test program starts, before any test can
// draw an id. Every other test looks at ids relative to the counter.
struct FirstKeyOfRun {
    int id = 0;
    std::string text;
};
// The key and its system live only inside the lambda, so the registration is gone when it returns
// and just the id and text remain. No other initialiser in the test program may draw an id before
// this one, or the first id would not be 123.
const FirstKeyOfRun kFirstKeyOfRun = [] {
    FakeHotKeySystem system;
    TCoolKey key(
        system, [] {}, ssCtrl, VK_F1);
    return FirstKeyOfRun { key.FId, HotKeyIdText(key.FId) };
}();

// The id the next TCoolKey will get.
int PeekNextId()
{
    // Looking uses up an id: if the counter hands out 200 here, the next key gets 201. A result is
    // valid only until the next draw, including another peek.
    return NextHotKeyId() + 1;
}

// Proc captures this, so a counter must stay at its address for as long as a key can call it.
struct Counter {
    int runs = 0;
    TNotifyProc Proc()
    {
        return [this] { ++runs; };
    }
};

// Keeps the order of the calls and includes ids that were not held, because the fake records an
// Unregister before it looks at its table.
std::vector<int> UnregisteredIds(const FakeHotKeySystem& system)
{
    std::vector<int> ids;
    for (const HotKeyCall& call : system.Calls()) {
        if (call.kind == HotKeyCall::Unregister)
            ids.push_back(call.id);
    }
    return ids;
}

TEST(HotKeyIds, FirstKeyOfTheRunIs123)
{
    EXPECT_EQ(kFirstKeyOfRun.id, 123);
    EXPECT_EQ(kFirstKeyOfRun.text, "00000123");
}

TEST(HotKeyIds, IdTextIsZeroPaddedToEightDigits)
{
    // Eight is the least width, not a limit: 123456789 keeps its nine digits.
    const struct {
        int id;
        const char* text;
    } cases[] = {
        { 0, "00000000" },
        { 123, "00000123" },
        { 4567, "00004567" },
        { 12345678, "12345678" },
        { 123456789, "123456789" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(HotKeyIdText(c.id), c.text) << c.id;
}

TEST(HotKeyIds, EveryKeyDrawsTheNextIdEvenWhenRefused)
{
    FakeHotKeySystem system;
    TCoolKeys keys(system);
    // If first is 201, the refused key draws 201, the accepted one 202, and the second peek draws
    // 203 and returns 204, which is first + 3.
    const int first = PeekNextId();
    EXPECT_EQ(keys.AddKey(0, VK_F1, [] {}), -1);
    EXPECT_EQ(keys.AddKey(ssCtrl, VK_F1, [] {}), 0);
    EXPECT_EQ(system.HolderOf({ MOD_CONTROL_FLAG, VK_F1 }), first + 1);
    EXPECT_EQ(PeekNextId(), first + 3); // the peek itself took one
}

TEST(ShiftToModifiers, MapsEachMemberToItsFlagAndIgnoresOtherBits)
{
    // 7 is all three modifier flags together. 0xF8 sets the five bits above the three shift
    // members, which must not reach the result, alone or combined with a real member.
    const struct {
        TShiftState shift;
        std::uint32_t modifiers;
    } cases[] = {
        { 0, 0 },
        { ssShift, MOD_SHIFT_FLAG },
        { ssAlt, MOD_ALT_FLAG },
        { ssCtrl, MOD_CONTROL_FLAG },
        { ssShift | ssCtrl, MOD_SHIFT_FLAG | MOD_CONTROL_FLAG },
        { ssShift | ssAlt | ssCtrl, 7 },
        { 0xF8, 0 },
        { 0xF8 | ssAlt, MOD_ALT_FLAG },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShiftToModifiers(c.shift), c.modifiers) << int(c.shift);
}

TEST(TCoolKey, RegistersOnCreateAndWithdrawsOnlyWhatWasTaken)
{
    FakeHotKeySystem system;
    system.HoldElsewhere(MOD_CONTROL_FLAG, VK_F2);
    {
        TCoolKey taken(
            system, [] {}, ssShift | ssAlt, VK_F1);
        TCoolKey refused(
            system, [] {}, ssCtrl, VK_F2);
        EXPECT_TRUE(taken.FRegistered);
        EXPECT_EQ(taken.FModifiers, MOD_SHIFT_FLAG | MOD_ALT_FLAG);
        EXPECT_EQ(taken.FKey, VK_F1);
        EXPECT_FALSE(refused.FRegistered);
        EXPECT_EQ(refused.FId, taken.FId + 1);
        EXPECT_EQ(system.HolderOf({ MOD_SHIFT_FLAG | MOD_ALT_FLAG, VK_F1 }), taken.FId);
        // Cleared inside the block, so that only the calls made by the two destructors are left to
        // check.
        system.ClearCalls();
    }
    ASSERT_EQ(system.Calls().size(), 1u); // the refused key withdraws nothing
    EXPECT_EQ(system.Calls()[0].kind, HotKeyCall::Unregister);
    EXPECT_TRUE(system.Held().empty());
}

TEST(TCoolKeys, AttachesOnCreateAndDetachesBeforeWithdrawingOnDestroy)
{
    FakeHotKeySystem system;
    {
        TCoolKeys keys(system);
        EXPECT_TRUE(system.Attached());
        keys.AddKey(ssCtrl, VK_F1, [] {});
        keys.AddKey(ssCtrl, VK_F2, [] {});
        system.ClearCalls();
    }
    ASSERT_EQ(system.Calls().size(), 3u);
    // Detaching comes first, so no press notice can reach the list while its entries are being
    // destroyed.
    EXPECT_EQ(system.Calls()[0].kind, HotKeyCall::Detach);
    EXPECT_EQ(system.Calls()[1].kind, HotKeyCall::Unregister);
    EXPECT_EQ(system.Calls()[2].kind, HotKeyCall::Unregister);
    // Ids rise with each key added, so ascending ids mean the entries were withdrawn first to
    // last.
    EXPECT_LT(system.Calls()[1].id, system.Calls()[2].id);
    EXPECT_TRUE(system.Held().empty());
    EXPECT_FALSE(system.Attached());
}

TEST(TCoolKeys, KeyWithoutModifierNeverStaysRegistered)
{
    FakeHotKeySystem system; // takes a bare F1 gladly
    TCoolKeys keys(system);
    const int id = PeekNextId();
    EXPECT_EQ(keys.AddKey(0, VK_F1, [] {}), -1);
    EXPECT_EQ(keys.Count(), 0);
    EXPECT_TRUE(system.Held().empty());
    // The single Unregister shows that the system had accepted the bare key and the list gave it
    // back. The rule therefore lies in TCoolKeys and does not depend on a refusal by the system.
    EXPECT_EQ(UnregisteredIds(system), std::vector<int> { id });
}

// A refused key leaves no gap: with Ctrl+F2 held elsewhere, F1 gets 0, F2 gets -1 and F3 gets 1.
// Callers must keep the returned index and not count their own calls.
TEST(TCoolKeys, IndexesCountOnlyTheAcceptedKeys)
{
    const struct {
        bool refuseMiddle;
        std::vector<int> indexes;
    } cases[] = {
        { false, { 0, 1, 2 } },
        { true, { 0, -1, 1 } },
    };
    for (const auto& c : cases) {
        FakeHotKeySystem system;
        if (c.refuseMiddle)
            system.HoldElsewhere(MOD_CONTROL_FLAG, VK_F2);
        TCoolKeys keys(system);
        std::vector<int> indexes;
        for (std::uint32_t key : { VK_F1, VK_F2, VK_F3 })
            indexes.push_back(keys.AddKey(ssCtrl, key, [] {}));
        EXPECT_EQ(indexes, c.indexes);
        EXPECT_EQ(keys.Count(), c.refuseMiddle ? 2 : 3);
    }
}

// The fake refuses the second registration because the first still holds the combination, so the
// second procedure is not kept.
TEST(TCoolKeys, SameCombinationTwiceKeepsTheFirst)
{
    FakeHotKeySystem system;
    TCoolKeys keys(system);
    Counter first, second;
    EXPECT_EQ(keys.AddKey(ssShift | ssCtrl, VK_F1, first.Proc()), 0);
    EXPECT_EQ(keys.AddKey(ssShift | ssCtrl, VK_F1, second.Proc()), -1);
    system.Press(MOD_SHIFT_FLAG | MOD_CONTROL_FLAG, VK_F1);
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 0);
}

TEST(TCoolKeys, PressRunsExactlyItsOwnCallbackOnce)
{
    FakeHotKeySystem system;
    TCoolKeys keys(system);
    Counter counters[3];
    const std::uint32_t vk[3] = { VK_F1, VK_F2, VK_F3 };
    for (int i = 0; i < 3; ++i)
        keys.AddKey(ssCtrl, vk[i], counters[i].Proc());
    for (int pressed = 0; pressed < 3; ++pressed) {
        system.Press(MOD_CONTROL_FLAG, vk[pressed]);
        // Counts add up over the presses: after the second press they are 1, 1, 0. An entry
        // pressed earlier must still be at 1, not 2.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(counters[i].runs, i <= pressed ? 1 : 0) << "pressed " << pressed << ", entry " << i;
    }
}

TEST(TCoolKeys, UnknownIdsAreIgnored)
{
    FakeHotKeySystem system;
    TCoolKeys keys(system);
    Counter counter;
    // The key added next gets this id. id - 1 was drawn by the peek itself and belongs to no key,
    // and id + 1 has not been drawn yet.
    const int id = PeekNextId();
    keys.AddKey(ssCtrl, VK_F1, counter.Proc());
    for (int unknown : { id - 1, id + 1, 0, -1, 99999999 })
        system.Deliver(unknown);
    EXPECT_EQ(counter.runs, 0);
    // Shows that delivery works, so the zero above comes from the lookup and not from a missing
    // callback.
    system.Deliver(id);
    EXPECT_EQ(counter.runs, 1);
}

TEST(TCoolKeys, ClearKeysWithdrawsEverythingFirstToLast)
{
    FakeHotKeySystem system;
    TCoolKeys keys(system);
    keys.ClearKeys(); // empty: nothing to do
    EXPECT_EQ(UnregisteredIds(system), std::vector<int> {});

    Counter counter;
    std::vector<int> ids;
    for (std::uint32_t key : { VK_F1, VK_F2, VK_F3 }) {
        // Each peek has to come right before its AddKey, since it draws an id as well; the three
        // ids are therefore two apart.
        ids.push_back(PeekNextId());
        keys.AddKey(ssAlt | ssShift, key, counter.Proc());
    }
    system.ClearCalls();
    keys.ClearKeys();
    EXPECT_EQ(keys.Count(), 0);
    EXPECT_EQ(UnregisteredIds(system), ids);
    EXPECT_TRUE(system.Held().empty());
    for (int id : ids)
        system.Deliver(id); // presses queued before the clear
    EXPECT_EQ(counter.runs, 0);
}

TEST(TCoolKeys, DeleteKeyOutOfRangeChangesNothing)
{
    FakeHotKeySystem system;
    TCoolKeys keys(system);
    keys.AddKey(ssCtrl, VK_F1, [] {});
    keys.AddKey(ssCtrl, VK_F2, [] {});
    system.ClearCalls();
    // Covers an index below the range, the first one past the end, which is 2 here, and one far
    // beyond it.
    for (int index : { -1, keys.Count(), 100 })
        keys.DeleteKey(index);
    EXPECT_EQ(keys.Count(), 2);
    EXPECT_TRUE(system.Calls().empty());
}

TEST(TCoolKeys, DeleteKeyWithdrawsOneAndTheOthersStillFire)
{
    FakeHotKeySystem system;
    TCoolKeys keys(system);
    Counter counters[3];
    const std::uint32_t vk[3] = { VK_F1, VK_F2, VK_F3 };
    for (int i = 0; i < 3; ++i)
        keys.AddKey(ssCtrl, vk[i], counters[i].Proc());
    keys.DeleteKey(1);
    EXPECT_EQ(keys.Count(), 2);
    EXPECT_EQ(system.HolderOf({ MOD_CONTROL_FLAG, VK_F2 }), 0);
    // Deleting entry 1 moves F3 from index 2 to 1, and its press must still reach its own counter.
    // Nobody holds Ctrl+F2 any more, so that press delivers nothing.
    for (std::uint32_t key : vk)
        system.Press(MOD_CONTROL_FLAG, key);
    EXPECT_EQ(counters[0].runs, 1);
    EXPECT_EQ(counters[1].runs, 0);
    EXPECT_EQ(counters[2].runs, 1);
}

// Ids that cross from 3 to 4 digits (or 4 to 5) would sort wrongly as
// unpadded text; the lookup must still find each one.
TEST(TCoolKeys, LookupFindsEveryEntryAcrossADigitBoundary)
{
    int next = PeekNextId();
    // Picks the first power of ten from 1000 up that lies more than 4 above the next id. With next
    // at 200 it stays 1000; with 997 it becomes 10000.
    int boundary = 1000;
    while (boundary <= next + 4)
        boundary *= 10;
    // Each peek moves the counter on by one, so this stops when the next id is exactly boundary -
    // 4. For 1000 that is 996; the peeks below take every other id, so the keys get 997, 999, 1001
    // and so on up to 1011.
    while (PeekNextId() < boundary - 4) { }

    FakeHotKeySystem system;
    TCoolKeys keys(system);
    // Sized before any Proc is taken, because growing the vector later would move the counters the
    // procedures point to.
    std::vector<Counter> counters(8);
    std::vector<int> ids;
    for (std::uint32_t i = 0; i < counters.size(); ++i) {
        ids.push_back(PeekNextId());
        ASSERT_EQ(keys.AddKey(ssCtrl, 0x41 + i, counters[i].Proc()), static_cast<int>(i));
    }
    // These two checks make sure the ids really lie on both sides of the boundary; without that
    // the lookups below would prove nothing about it.
    ASSERT_LT(ids.front(), boundary);
    ASSERT_GE(ids.back(), boundary);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        system.Deliver(ids[i]);
        EXPECT_EQ(counters[i].runs, 1) << ids[i];
    }
}

} // namespace
