#include "app/error.h"
#include "app/history_keeper.h"
#include "fake_timer.h"
#include "temp_folder.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace morunata;
using namespace morunata::testfiles;

namespace {

// The background as the test drives it: work runs in place, or, with hold,
// waits until Release runs it (from any thread), so that the test sees what
// the keeper does while a write has not ended.
class FakeRunner : public TBackgroundRunner {
public:
    bool hold = false;

    std::future<void> Run(std::function<void()> work) override
    {
        std::packaged_task<void()> task(std::move(work));
        std::future<void> done = task.get_future();
        if (!hold) {
            task();
            return done;
        }
        std::lock_guard<std::mutex> lock(FMutex);
        FHeld.push_back(std::move(task));
        return done;
    }
    // Runs the work held so far, in order.
    void Release()
    {
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::lock_guard<std::mutex> lock(FMutex);
                if (FHeld.empty())
                    return;
                task = std::move(FHeld.front());
                FHeld.pop_front();
            }
            task();
        }
    }
    std::size_t Held()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FHeld.size();
    }

private:
    std::mutex FMutex;
    std::deque<std::packaged_task<void()>> FHeld;
};

class HistoryKeeperTest : public ::testing::Test {
public:
    // A history file of the given bytes, read at the start as the list.
    void StartWith(const std::string& bytes, HistoryRead read = HistoryRead::Exact)
    {
        WriteBytes(path, bytes);
        FileStamp stamp;
        StampFile(path, stamp);
        clips = ParseHistory(bytes);
        keeper.Loaded(read, stamp);
    }
    void Add(const char* text)
    {
        clips.push_back(text);
        keeper.Changed(true);
    }
    void Remove(std::size_t index)
    {
        clips.erase(index);
        keeper.Changed(false);
    }
    std::string File() const { return ReadBytes(path); }

    TempFolder folder;
    const std::string path = folder.File("history.dat");
    test::FakeClock clock;
    FakeRunner runner;
    ClipList clips;
    THistoryKeeper keeper { path, clips, runner,
        [this](TNotifyProc fire) { return clock.MakeTimer(std::move(fire)); } };
};

} // namespace

// A burst of copies goes to the disk in one append, a flush delay after its
// first copy, on the background: the keeper itself writes nothing. Entries
// that come while that write runs follow it as soon as it has ended.
TEST_F(HistoryKeeperTest, NewEntriesAreAppendedOnTheBackgroundAFlushDelayAfterTheFirst)
{
    StartWith("old\r\n");
    runner.hold = true;
    Add("a");
    clock.Advance(100);
    Add("b");
    clock.Advance(THistoryKeeper::kFlushDelayMs - 101);
    EXPECT_EQ(runner.Held(), 0u);
    clock.Advance(1);
    ASSERT_EQ(runner.Held(), 1u);
    EXPECT_TRUE(keeper.Writing());
    EXPECT_EQ(File(), "old\r\n");

    Add("c"); // while the append runs
    clock.Advance(5 * THistoryKeeper::kWriteCheckMs);
    EXPECT_EQ(runner.Held(), 1u); // one write at a time
    runner.Release();
    EXPECT_EQ(File(), "old\r\na\r\nb\r\n");
    clock.Advance(THistoryKeeper::kWriteCheckMs);
    ASSERT_EQ(runner.Held(), 1u);
    EXPECT_TRUE(keeper.Pending());
    runner.Release();
    clock.Advance(THistoryKeeper::kWriteCheckMs);
    EXPECT_FALSE(keeper.Writing());
    EXPECT_FALSE(keeper.Pending());
    EXPECT_EQ(File(), "old\r\na\r\nb\r\nc\r\n");
    // Nothing left: the clock runs on without a write.
    clock.Advance(10 * THistoryKeeper::kFlushDelayMs);
    EXPECT_EQ(runner.Held(), 0u);
}

// What the disk holds after a write is taken in only if the list has not
// changed otherwise meanwhile; else the file is rewritten whole, and after
// a change by another program too.
TEST_F(HistoryKeeperTest, AnythingButNewEntriesEndsInAWholeRewrite)
{
    const struct {
        const char* what;
        std::function<void(HistoryKeeperTest&)> duringTheWrite;
        std::function<void(HistoryKeeperTest&)> beforeTheWrite;
    } cases[] = {
        { "an entry removed while the append runs", [](HistoryKeeperTest& t) { t.Remove(0); },
            [](HistoryKeeperTest&) {} },
        { "entries removed and added while the append runs",
            [](HistoryKeeperTest& t) {
                t.Remove(1);
                t.Add("y");
            },
            [](HistoryKeeperTest&) {} },
        { "the file replaced by another program", [](HistoryKeeperTest&) {},
            [](HistoryKeeperTest& t) { WriteBytes(t.path, "someone else's\r\n"); } },
        { "the file gone", [](HistoryKeeperTest&) {}, [](HistoryKeeperTest& t) { std::filesystem::remove(t.path); } },
    };
    for (const auto& c : cases) {
        runner.hold = false;
        StartWith("k\r\nl\r\nm\r\n");
        runner.hold = true;
        Add("x");
        c.beforeTheWrite(*this);
        clock.Advance(THistoryKeeper::kFlushDelayMs);
        c.duringTheWrite(*this);
        for (int i = 0; i < 5 && (keeper.Pending() || keeper.Writing()); ++i) {
            runner.Release();
            clock.Advance(THistoryKeeper::kWriteCheckMs);
        }
        EXPECT_FALSE(keeper.Pending()) << c.what;
        EXPECT_EQ(File(), FormatHistory(clips)) << c.what;
        // And the next copy is appended to that file again.
        Add("after");
        clock.Advance(THistoryKeeper::kFlushDelayMs);
        runner.Release();
        clock.Advance(THistoryKeeper::kWriteCheckMs);
        EXPECT_EQ(File(), FormatHistory(clips)) << c.what;
    }
}

// The bytes a start could not read are never written over: the first write
// gives the file a name of its own first, on the background too.
TEST_F(HistoryKeeperTest, AnUnreadFileIsKeptAsideByTheFirstWrite)
{
    const std::string original = std::string("a\r\nb", 4) + std::string(1, '\0') + "rest\r\n";
    StartWith(original, HistoryRead::Partial);
    ASSERT_EQ(clips, (ClipList { "a", "b" }));
    runner.hold = true;
    Add("n");
    clock.Advance(THistoryKeeper::kFlushDelayMs);
    EXPECT_EQ(File(), original);
    runner.Release();
    clock.Advance(THistoryKeeper::kWriteCheckMs);
    EXPECT_EQ(File(), "a\r\nb\r\nn\r\n");
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Folder()))
        if (entry.path().filename().string().rfind("history.dat.unread-", 0) == 0)
            aside.push_back(entry.path().string());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), original);
}

// A write that fails on the background is reported once, when it is seen
// to have ended; the next change tries again, and a new failure after a
// success is reported again.
TEST_F(HistoryKeeperTest, AFailedWriteIsReportedOnceWhenItEnds)
{
    std::filesystem::create_directory(path); // no file can take its place
    runner.hold = true;
    Add("a");
    clock.Advance(THistoryKeeper::kFlushDelayMs);
    runner.Release();
    EXPECT_THROW(clock.Advance(THistoryKeeper::kWriteCheckMs), Error);
    EXPECT_FALSE(keeper.Writing());
    EXPECT_TRUE(keeper.Pending());
    Add("b");
    clock.Advance(THistoryKeeper::kFlushDelayMs);
    runner.Release();
    EXPECT_NO_THROW(clock.Advance(THistoryKeeper::kWriteCheckMs));
    std::filesystem::remove(path);
    Add("c");
    clock.Advance(THistoryKeeper::kFlushDelayMs);
    runner.Release();
    clock.Advance(THistoryKeeper::kWriteCheckMs);
    EXPECT_EQ(File(), "a\r\nb\r\nc\r\n");
    EXPECT_FALSE(keeper.Pending());

    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    Remove(0);
    clock.Advance(THistoryKeeper::kFlushDelayMs);
    runner.Release();
    EXPECT_THROW(clock.Advance(THistoryKeeper::kWriteCheckMs), Error);
}

// The close waits for a write that runs on another thread, then writes
// what that write did not hold; a close with the list on the disk writes
// nothing.
TEST_F(HistoryKeeperTest, TheCloseWaitsForTheRunningWriteAndAddsWhatItLacked)
{
    StartWith("k\r\n");
    runner.hold = true;
    Add("a");
    clock.Advance(THistoryKeeper::kFlushDelayMs);
    ASSERT_EQ(runner.Held(), 1u);
    Add("b"); // not in that write
    runner.hold = false;
    std::thread background([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        runner.Release();
    });
    keeper.WriteOut();
    EXPECT_EQ(runner.Held(), 0u); // returned only once the write had ended
    EXPECT_EQ(File(), "k\r\na\r\nb\r\n");
    background.join();
    EXPECT_FALSE(keeper.Writing());
    EXPECT_FALSE(keeper.Pending());
    EXPECT_EQ(File(), "k\r\na\r\nb\r\n");

    const auto written = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(path, written - std::chrono::hours(1));
    FileStamp stamp;
    StampFile(path, stamp);
    keeper.Loaded(HistoryRead::Exact, stamp);
    runner.hold = true; // a write now would never end
    keeper.WriteOut();
    EXPECT_EQ(runner.Held(), 0u);
}

// Once finished, the keeper starts nothing more; its end waits for a write
// that still runs, whatever thread ends it.
TEST_F(HistoryKeeperTest, FinishWaitsForTheRunningWriteAndStartsNoOther)
{
    runner.hold = true;
    Add("a");
    clock.Advance(THistoryKeeper::kFlushDelayMs);
    ASSERT_EQ(runner.Held(), 1u);
    Add("b");
    std::thread background([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        runner.Release();
    });
    keeper.Finish();
    EXPECT_EQ(runner.Held(), 0u);
    EXPECT_EQ(File(), "a\r\n");
    background.join();
    clock.Advance(10 * THistoryKeeper::kFlushDelayMs);
    EXPECT_EQ(runner.Held(), 0u);
    EXPECT_EQ(File(), "a\r\n");
}

// A close that fails has said why; no flush follows on its own, and the
// next change's flush failing the same way is not said again.
TEST_F(HistoryKeeperTest, AFailedCloseTakesThePlaceOfTheFlushDue)
{
    std::filesystem::create_directory(path);
    Add("a");
    EXPECT_THROW(keeper.WriteOut(), Error);
    runner.hold = true;
    clock.Advance(10 * THistoryKeeper::kFlushDelayMs);
    EXPECT_EQ(runner.Held(), 0u);
    EXPECT_TRUE(keeper.Pending());
    runner.hold = false;
    Add("b");
    EXPECT_NO_THROW(clock.Advance(THistoryKeeper::kFlushDelayMs));
    std::filesystem::remove(path);
    keeper.WriteOut();
    EXPECT_EQ(File(), "a\r\nb\r\n");
}
