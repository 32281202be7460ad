#include "app/error.h"
#include "app/history_file.h"
#include "temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

using namespace morunata;
using namespace morunata::testfiles;

namespace {

std::string Bytes(const char* text, std::size_t size)
{
    return std::string(text, size);
}

// The message names the file and gives the system's reason after it.
void ExpectMessage(const Error& e, const std::string& start)
{
    const std::string message = e.what();
    EXPECT_EQ(message.rfind(start + ": ", 0), 0u) << message;
    EXPECT_GT(message.size(), start.size() + 2) << message;
}

TEST(ParseHistory, SplitsAtLineEndsAndStopsAtTheFirstNul)
{
    const struct {
        std::string bytes;
        ClipList clips;
    } cases[] = {
        { "", {} },
        { "a\r\nb\r\n", { "a", "b" } },
        { "a\nb\n", { "a", "b" } },
        { "a\rb\r", { "a", "b" } },
        { "a\r\nb", { "a", "b" } }, // text after the last line end
        { "a\n\rb", { "a", "", "b" } }, // LF CR is two line ends
        { "a\r\r\nb", { "a", "", "b" } },
        { "\r\n", { "" } },
        { "\r\n\r\n", { "", "" } },
        { "a\r\n\r\n", { "a", "" } },
        { "\n", { "" } },
        { "\r", { "" } },
        { Bytes("a\0b\r\nc", 6), { "a" } },
        { Bytes("\0abc\r\n", 6), {} },
        { Bytes("a\r\nb\r\n\0c\r\n", 10), { "a", "b" } },
        { Bytes("a\0b\0\r\0\n\0", 8), { "a" } }, // 16-bit text: the bytes before the first zero
        { "\xEF\xBB\xBFx\r\ny", { "\xEF\xBB\xBFx", "y" } }, // a byte-order mark is text
        { "\x83\x82\x83\x8B\r\n\xFF\x80\t \r\n", { "\x83\x82\x83\x8B", "\xFF\x80\t " } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHistory(c.bytes), c.clips) << ::testing::PrintToString(c.bytes);
        // A file comes in pieces: a line, a CR LF or the NUL may lie across
        // any border between them.
        for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
            ClipList clips;
            HistoryParser parser(clips);
            if (parser.Take(std::string_view(c.bytes).substr(0, split)))
                parser.Take(std::string_view(c.bytes).substr(split));
            parser.Finish();
            EXPECT_EQ(clips, c.clips) << ::testing::PrintToString(c.bytes) << " split at " << split;
        }
        ClipList clips;
        HistoryParser parser(clips);
        for (char byte : c.bytes)
            parser.Take(std::string_view(&byte, 1));
        parser.Finish();
        EXPECT_EQ(clips, c.clips) << ::testing::PrintToString(c.bytes) << " a byte at a time";
    }
}

TEST(FormatHistory, WritesEveryEntryWithCrLf)
{
    EXPECT_EQ(FormatHistory({}), "");
    EXPECT_EQ(FormatHistory({ "" }), "\r\n");
    EXPECT_EQ(FormatHistory({ "a", "", "\x83\x82" }), "a\r\n\r\n\x83\x82\r\n");
}

TEST(FormatHistory, EntriesComeBackAsTheFormatCanHoldThem)
{
    const struct {
        ClipList written;
        ClipList read;
    } cases[] = {
        { { "a", "", "b", "" }, { "a", "", "b", "" } }, // empty entries survive, last one too
        { { "a\r\nb" }, { "a", "b" } },
        { { "x\r\n" }, { "x", "" } },
        { { "x\r" }, { "x", "" } },
        { { "x\n" }, { "x", "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseHistory(FormatHistory(c.written)), c.read);
}

class HistoryFileTest : public ::testing::Test {
protected:
    TempFolder FTemp;
    std::string FPath = FTemp.File("youcantrashme.dat");

    // Nothing but the history itself is left in the folder.
    void ExpectNoTemporaryFile() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(FTemp.File("")))
            EXPECT_EQ(entry.path().filename(), "youcantrashme.dat");
    }
};

TEST_F(HistoryFileTest, SavedListLoadsBackAndReplacesTheList)
{
    const ClipList clips = { "first", "", "\x83\x82\x83\x8B\x83\x69\x83\x5E", "モルナタ", "last" };
    SaveClipsToFile(FPath, clips);
    EXPECT_EQ(ReadBytes(FPath), FormatHistory(clips));
    ExpectNoTemporaryFile();

    ClipList loaded = { "old", "entries" };
    LoadClipsFromFile(FPath, loaded);
    EXPECT_EQ(loaded, clips);

    // A shorter list replaces the whole earlier file.
    SaveClipsToFile(FPath, { "x" });
    EXPECT_EQ(ReadBytes(FPath), "x\r\n");
}

// New entries may be added to the end of a file only when it is the list's
// own format byte for byte; anything else is rewritten whole, and a file cut
// short by a NUL is kept aside first.
TEST_F(HistoryFileTest, ReadSaysHowMuchOfTheFileTheListHolds)
{
    const struct {
        std::string bytes;
        HistoryRead read;
        std::uint64_t nulAt;
    } cases[] = {
        { "", HistoryRead::Exact, 0 },
        { "a\r\n\r\nb\r\n", HistoryRead::Exact, 0 },
        { "a\r\nb", HistoryRead::Whole, 0 }, // an addition would join the last line
        { "a\nb\n", HistoryRead::Whole, 0 },
        { "a\rb\r\n", HistoryRead::Whole, 0 },
        { "a\r\r\n", HistoryRead::Whole, 0 },
        { Bytes("a\r\nb\0c\r\n", 8), HistoryRead::Partial, 4 },
        { Bytes("\0", 1), HistoryRead::Partial, 0 },
    };
    for (const auto& c : cases) {
        WriteBytes(FPath, c.bytes);
        ClipList clips;
        std::uint64_t nulAt = 99;
        EXPECT_EQ(LoadClipsFromFile(FPath, clips, &nulAt), c.read) << ::testing::PrintToString(c.bytes);
        if (c.read == HistoryRead::Partial) {
            EXPECT_EQ(nulAt, c.nulAt) << ::testing::PrintToString(c.bytes);
        }
        EXPECT_EQ(clips, ParseHistory(c.bytes));
    }
}

// Files of many blocks: the list's own format is read as it lies, anything
// else from where it starts; lines and line ends lie across every border.
TEST_F(HistoryFileTest, LargeFilesAreReadAsOneText)
{
    std::string own;
    for (int i = 0; own.size() < 3 * ClipList::kBlockBytes * 8; ++i)
        own += std::string(static_cast<std::size_t>(i * 7919 % 3000), static_cast<char>('a' + i % 26)) + "\r\n";
    const std::string longLine = std::string(5 * ClipList::kBlockBytes / 2, 'L') + "\r\n";
    const std::size_t middle = own.find("\r\n", own.size() / 2) + 2;
    auto withAt = [&](const std::string& insert) { return own.substr(0, middle) + insert + own.substr(middle); };
    const struct {
        const char* what;
        std::string bytes;
        HistoryRead read;
    } cases[] = {
        { "own format", own, HistoryRead::Exact },
        { "a line longer than a block", withAt(longLine) + longLine, HistoryRead::Exact },
        { "a last line without its end", own + "tail", HistoryRead::Whole },
        { "a lone LF halfway", withAt("lf\n"), HistoryRead::Whole },
        { "a lone CR halfway", withAt("c\rr\r\n"), HistoryRead::Whole },
        { "a NUL halfway", withAt(Bytes("nul\0after\r\n", 12)), HistoryRead::Partial },
        { "other line ends throughout",
            [&] {
                std::string lf = own;
                std::replace(lf.begin(), lf.end(), '\r', '\n');
                return lf;
            }(),
            HistoryRead::Whole },
    };
    for (const auto& c : cases) {
        WriteBytes(FPath, c.bytes);
        ClipList clips;
        std::uint64_t nulAt = 0;
        EXPECT_EQ(LoadClipsFromFile(FPath, clips, &nulAt), c.read) << c.what;
        EXPECT_EQ(clips, ParseHistory(c.bytes)) << c.what;
        if (c.read == HistoryRead::Partial) {
            EXPECT_EQ(nulAt, c.bytes.find('\0')) << c.what;
        }
        // Streamed, the same entries arrive in order, the blocks of the
        // list's own format each as soon as it is read.
        ClipList arrived;
        std::size_t batches = 0;
        std::uint64_t streamedNulAt = 0;
        const HistoryRead streamed = StreamClipsFromFile(
            FPath,
            [&](ClipList&& some) {
                EXPECT_FALSE(some.empty()) << c.what;
                ++batches;
                arrived.Append(std::move(some));
            },
            &streamedNulAt);
        EXPECT_EQ(streamed, c.read) << c.what;
        EXPECT_EQ(arrived, clips) << c.what;
        EXPECT_EQ(streamedNulAt, nulAt) << c.what;
        if (c.read == HistoryRead::Exact) {
            EXPECT_GE(batches, 8u) << c.what;
        }
    }
}

TEST_F(HistoryFileTest, AppendAddsTheNewEntriesOrNothing)
{
    SaveClipsToFile(FPath, { "a" });
    const ClipList clips = { "a", "b", "" };
    EXPECT_FALSE(AppendClipsToFile(FPath, 2, clips, 1)); // not the file it was
    EXPECT_EQ(ReadBytes(FPath), "a\r\n");
    EXPECT_TRUE(AppendClipsToFile(FPath, 3, clips, 1));
    EXPECT_EQ(ReadBytes(FPath), "a\r\nb\r\n\r\n");
    EXPECT_FALSE(AppendClipsToFile(FTemp.File("missing.dat"), 0, clips, 0));
    EXPECT_FALSE(std::filesystem::exists(FTemp.File("missing.dat")));
}

TEST_F(HistoryFileTest, EmptyListIsAnEmptyFile)
{
    SaveClipsToFile(FPath, {});
    EXPECT_TRUE(std::filesystem::is_regular_file(FPath));
    EXPECT_EQ(std::filesystem::file_size(FPath), 0u);
    ClipList loaded = { "old" };
    LoadClipsFromFile(FPath, loaded);
    EXPECT_TRUE(loaded.empty());
}

TEST_F(HistoryFileTest, SaveMakesAMissingFolder)
{
    const std::string path = FTemp.File("new/folder/youcantrashme.dat");
    SaveClipsToFile(path, { "a" });
    EXPECT_EQ(ReadBytes(path), "a\r\n");
}

TEST_F(HistoryFileTest, FileThatCannotBeOpenedLeavesTheListAlone)
{
    const std::string folder = FTemp.File("folder");
    std::filesystem::create_directory(folder);
    for (const std::string& path : { FTemp.File("missing.dat"), folder }) {
        ClipList clips = { "kept" };
        try {
            LoadClipsFromFile(path, clips);
            FAIL() << path << " opened";
        } catch (const Error& e) {
            ExpectMessage(e, "ファイル " + path + " は開けません");
        }
        EXPECT_EQ(clips, ClipList { "kept" });
    }
}

TEST_F(HistoryFileTest, FileThatCannotBeCreatedKeepsWhatWasThere)
{
    // The target is a folder: the new file cannot be put in its place.
    const std::string folder = FTemp.File("folder");
    std::filesystem::create_directory(folder);
    WriteBytes(folder + "/inside", "kept");
    // The folder of the target cannot be made, even by root.
    const std::string unmakeable = UnderRegularFile(FTemp, "youcantrashme.dat");
    for (const std::string& path : { folder, unmakeable }) {
        try {
            SaveClipsToFile(path, { "a" });
            FAIL() << path << " written";
        } catch (const Error& e) {
            ExpectMessage(e, "ファイル " + path + " を作成できません");
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FTemp.File("")), {}), 2) << "a file was left";
    }
    EXPECT_EQ(ReadBytes(folder + "/inside"), "kept");
}

#ifndef _WIN32
// Files may grow only to a few bytes, the way a full disk refuses a write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit limited = FOld;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld {};
    void (*FOldHandler)(int);
};

TEST_F(HistoryFileTest, ShortWriteReportsAStreamErrorAndKeepsTheEarlierFile)
{
    SaveClipsToFile(FPath, { "earlier", "list" });
    ClipList big;
    for (int i = 0; i < 1000; ++i)
        big.push_back(std::string(100, 'x'));
    {
        FileSizeLimit limit(4096);
        try {
            SaveClipsToFile(FPath, big);
            FAIL() << "the write was not cut short";
        } catch (const Error& e) {
            ExpectMessage(e, "ストリームへの書き込みエラー: " + FPath);
        }
    }
    EXPECT_EQ(ReadBytes(FPath), "earlier\r\nlist\r\n");
    ExpectNoTemporaryFile();
    {
        // Entries added to the end: none of them half written.
        FileSizeLimit limit(4096);
        ClipList longer = { "earlier", "list" };
        for (std::string_view clip : big)
            longer.push_back(clip);
        try {
            AppendClipsToFile(FPath, 15, longer, 2);
            FAIL() << "the append was not cut short";
        } catch (const Error& e) {
            ExpectMessage(e, "ストリームへの書き込みエラー: " + FPath);
        }
    }
    EXPECT_EQ(ReadBytes(FPath), "earlier\r\nlist\r\n");
    SaveClipsToFile(FPath, big); // and once the disk has room again, it is written
    ClipList loaded;
    LoadClipsFromFile(FPath, loaded);
    EXPECT_EQ(loaded, big);
}

#endif

} // namespace
