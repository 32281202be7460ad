#include "clip/clip_list.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace morunata;

namespace {

std::string Formatted(const ClipList& clips, std::size_t from)
{
    std::string bytes;
    for (std::string_view piece : clips.Formatted(from))
        bytes += piece;
    return bytes;
}

// The list against a plain vector of strings, through adds and removals at
// random places, with entries of every size around a block's: each entry,
// the order, the file's bytes from any entry on, and their size agree.
TEST(ClipList, BehavesAsAVectorOfStringsAcrossBlocks)
{
    std::mt19937 random(20261222);
    const std::size_t block = ClipList::kBlockBytes;
    const std::size_t sizes[]
        = { 0, 1, 60, 1000, block / 2 - 2, block / 2 - 1, block - 3, block - 2, block - 1, block, 3 * block };
    ClipList clips;
    std::vector<std::string> model;
    for (int step = 0; step < 3000; ++step) {
        if (model.empty() || random() % 3 != 0) {
            const std::size_t size = random() % 4 == 0 ? sizes[random() % std::size(sizes)] : random() % 200;
            const std::string clip(size, static_cast<char>('a' + step % 26));
            clips.push_back(clip);
            model.push_back(clip);
        } else {
            const std::size_t at = random() % model.size();
            clips.erase(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        ASSERT_EQ(clips.size(), model.size());
        if (step % 97 != 0)
            continue;
        std::string bytes;
        for (const std::string& clip : model)
            bytes += clip + "\r\n";
        ASSERT_EQ(clips.FormattedSize(), bytes.size());
        ASSERT_EQ(Formatted(clips, 0), bytes);
        std::size_t offset = 0;
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(clips[i], model[i]) << "entry " << i << " at step " << step;
            if (i % 13 == 0) {
                ASSERT_EQ(Formatted(clips, i), bytes.substr(offset)) << "from " << i;
            }
            offset += model[i].size() + 2;
        }
        ASSERT_EQ(std::vector<std::string>(clips.begin(), clips.end()), model);
    }
}

TEST(ClipList, EmptiedAndFilledAgain)
{
    ClipList clips = { "a", "b", "c" };
    clips.erase(1);
    EXPECT_EQ(clips, (ClipList { "a", "c" }));
    clips.erase(5); // outside the list: nothing
    clips.erase(0);
    clips.erase(0);
    EXPECT_TRUE(clips.empty());
    EXPECT_EQ(clips.FormattedSize(), 0u);
    EXPECT_TRUE(clips.Formatted().empty());
    EXPECT_EQ(clips.begin(), clips.end());
    clips.push_back("again");
    EXPECT_EQ(clips, ClipList { "again" });
    EXPECT_THROW(clips.at(1), std::out_of_range);
    clips.clear();
    EXPECT_EQ(clips, ClipList {});
}

// A copy keeps its entries while the list it came from changes each of its
// blocks, and the other way round.
TEST(ClipList, ACopyStaysAsItWas)
{
    ClipList clips;
    for (int i = 0; i < 5000; ++i)
        clips.push_back(std::string(static_cast<std::size_t>(i % 90), static_cast<char>('a' + i % 26)));
    const std::string before = Formatted(clips, 0);
    ClipList copy = clips;
    for (std::size_t i = 0; i < clips.size(); i += 2)
        clips.erase(i);
    clips.push_back("new");
    EXPECT_EQ(Formatted(copy, 0), before);
    const std::string changed = Formatted(clips, 0);
    copy.erase(0);
    copy.push_back("other");
    EXPECT_EQ(Formatted(clips, 0), changed);
}

// Lists joined block by block are the one list their entries make, and
// stay as changeable as any: entries go and come at either side of the join,
// and a copy of the tail taken before the join keeps its entries.
TEST(ClipList, AppendMovesTheTailsEntriesOver)
{
    ClipList head, tail, expected;
    std::vector<std::string> all;
    for (int i = 0; i < 3000; ++i) {
        std::string entry(static_cast<std::size_t>(i * 37 % 200), static_cast<char>('a' + i % 26));
        (i < 1000 ? head : tail).push_back(entry);
        expected.push_back(entry);
    }
    const ClipList tailCopy = tail;
    const std::string tailBytes = Formatted(tail, 0);
    head.Append(std::move(tail));
    EXPECT_TRUE(tail.empty());
    EXPECT_EQ(tail.FormattedSize(), 0u);
    EXPECT_EQ(head, expected);
    EXPECT_EQ(head.FormattedSize(), expected.FormattedSize());
    EXPECT_EQ(Formatted(head, 999), Formatted(expected, 999));
    head.Append(std::move(head)); // itself: nothing moves
    EXPECT_EQ(head, expected);
    for (std::size_t at : { std::size_t { 999 }, std::size_t { 1000 }, std::size_t { 2500 } }) {
        head.erase(at);
        expected.erase(at);
    }
    head.push_back("last");
    expected.push_back("last");
    EXPECT_EQ(head, expected);
    EXPECT_EQ(Formatted(tailCopy, 0), tailBytes);
    ClipList empty;
    empty.Append(ClipList(tailCopy));
    EXPECT_EQ(empty, tailCopy);
}

} // namespace
