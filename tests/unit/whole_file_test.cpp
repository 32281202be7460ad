#include "io/whole_file.h"
#include "temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace morunata;
using namespace morunata::testfiles;
namespace fs = std::filesystem;

namespace {

class WholeFileTest : public ::testing::Test {
protected:
    TempFolder FTemp;
    std::string FPath = FTemp.File("youcantrashme.dat");

    std::vector<std::string> Names(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(WholeFileTest, AppendAddsOnlyToTheFileItExpects)
{
    std::string reason;
    EXPECT_EQ(AppendToFile(FPath, 0, "a\r\n", &reason), AppendResult::Changed); // no file yet
    EXPECT_FALSE(fs::exists(FPath));
    WriteBytes(FPath, "a\r\n");
    EXPECT_EQ(AppendToFile(FPath, 3, "b\r\n"), AppendResult::Ok);
    EXPECT_EQ(AppendToFile(FPath, 3, "c\r\n"), AppendResult::Changed); // someone else's size
    EXPECT_EQ(ReadBytes(FPath), "a\r\nb\r\n");
}

TEST_F(WholeFileTest, KeptAsideFileKeepsItsBytesAndReplacesNothing)
{
    WriteBytes(FPath, std::string("old\0bytes", 9));
    const std::string aside = FPath + ".unread";
    ASSERT_TRUE(KeepFileAside(FPath, aside));
    ASSERT_EQ(WriteWholeFile(FPath, "new"), WriteResult::Ok);
    EXPECT_EQ(ReadBytes(aside), std::string("old\0bytes", 9));
    std::string reason;
    EXPECT_FALSE(KeepFileAside(FPath, aside, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(ReadBytes(aside), std::string("old\0bytes", 9));
}

#ifndef _WIN32
// Two programs saving the same file at once: whichever wins, the file is one
// of the two lists whole, never a mix.
TEST_F(WholeFileTest, ConcurrentSavesLeaveOneWholeFile)
{
    const std::string a(200000, 'a'), b(100000, 'b');
    auto save = [this](const std::string& bytes) {
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(WriteWholeFile(FPath, bytes), WriteResult::Ok);
    };
    std::thread first(save, a), second(save, b);
    for (int i = 0; i < 200; ++i) {
        std::string now;
        if (ReadWholeFile(FPath, now) == ReadResult::Ok) {
            EXPECT_TRUE(now == a || now == b) << now.size() << " bytes";
        }
    }
    first.join();
    second.join();
    EXPECT_EQ(Names(FTemp.File("")), std::vector<std::string> { "youcantrashme.dat" });
}

mode_t ModeOf(const std::string& path)
{
    struct stat st { };
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(WholeFileTest, FilesAndFoldersArePrivateAndAStricterModeIsKept)
{
    const mode_t umaskWas = umask(022);
    const std::string inNew = FTemp.File("made/by/save/youcantrashme.dat");
    ASSERT_EQ(WriteWholeFile(inNew, "x"), WriteResult::Ok);
    EXPECT_EQ(ModeOf(inNew), 0600u);
    EXPECT_EQ(ModeOf(FTemp.File("made")), 0700u);
    EXPECT_EQ(ModeOf(FTemp.File("made/by/save")), 0700u);

    const struct {
        mode_t before, after;
    } cases[] = { { 0644, 0600 }, { 0666, 0600 }, { 0600, 0600 }, { 0400, 0400 }, { 0640, 0600 } };
    for (const auto& c : cases) {
        // A file kept aside, too.
        const std::string aside = FPath + ".aside";
        WriteBytes(FPath, "old");
        chmod(FPath.c_str(), c.before);
        ASSERT_TRUE(KeepFileAside(FPath, aside));
        EXPECT_EQ(ModeOf(aside), c.after) << std::oct << c.before;
        fs::remove(aside);

        chmod(FPath.c_str(), c.before);
        ASSERT_EQ(WriteWholeFile(FPath, "new"), WriteResult::Ok);
        EXPECT_EQ(ModeOf(FPath), c.after) << std::oct << c.before;
        // Appending also takes what others could read away. A mode without
        // the right to write refuses it for any user but root, untouched.
        chmod(FPath.c_str(), c.before);
        const bool refused = geteuid() != 0 && !(c.before & S_IWUSR);
        ASSERT_EQ(AppendToFile(FPath, 3, "!"), refused ? AppendResult::Changed : AppendResult::Ok);
        EXPECT_EQ(ReadBytes(FPath), refused ? "new" : "new!") << std::oct << c.before;
        EXPECT_EQ(ModeOf(FPath), c.after) << std::oct << c.before;
    }
    umask(umaskWas);
}

constexpr uid_t kNobody = 65534;

// Runs check in a child process as a user who is not root (root opens any
// folder and changes any file's mode); passes when check returns true.
void ExpectAsUser(const std::function<bool()>& check)
{
    const bool root = geteuid() == 0;
    EXPECT_EXIT(
        {
            if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                std::_Exit(2);
            std::_Exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A folder of the user ExpectAsUser runs as.
std::string UserFolder(const TempFolder& temp, const std::string& name)
{
    const std::string folder = temp.File(name);
    fs::create_directory(folder);
    if (geteuid() == 0) {
        chmod(temp.File("").c_str(), 0755);
        EXPECT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    }
    return folder;
}

// A folder its user may add names to but not open (mode 0300): the save
// is made and stands, and the flush of the folder it could not ask for is
// said, once. An ordinary save says nothing.
TEST_F(WholeFileTest, AFolderThatCannotBeFlushedIsSaidAndTheSaveStands)
{
    const std::string folder = UserFolder(FTemp, "add-only");
    ExpectAsUser([&] {
        std::vector<std::string> notices;
        SetFileNotice([&](const std::string& what) { notices.push_back(what); });
        const bool ordinary = WriteWholeFile(folder + "/first", "one") == WriteResult::Ok && notices.empty();
        chmod(folder.c_str(), 0300);
        const bool saved = WriteWholeFile(folder + "/second", "two") == WriteResult::Ok;
        chmod(folder.c_str(), 0700);
        const bool said = notices.size() == 1 && notices[0].find(folder) != std::string::npos;
        std::fprintf(stderr, "ordinary %d, saved %d, notices: %zu\n", ordinary, saved, notices.size());
        return ordinary && saved && said && ReadBytes(folder + "/second") == "two";
    });
}

// A history another user left, open to everyone: it is kept aside and
// appended to, and each time that its mode cannot be made private is said.
TEST_F(WholeFileTest, AModeThatCannotBeMadePrivateIsSaidAndTheWorkStands)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to leave a file of another user";
    const std::string folder = UserFolder(FTemp, "shared");
    const std::string path = folder + "/history", aside = folder + "/aside";
    WriteBytes(path, "old");
    chmod(path.c_str(), 0666);
    ExpectAsUser([&] {
        std::vector<std::string> notices;
        SetFileNotice([&](const std::string& what) { notices.push_back(what); });
        const bool kept = KeepFileAside(path, aside);
        const bool appended = AppendToFile(path, 3, "+") == AppendResult::Ok;
        for (const std::string& notice : notices)
            std::fprintf(stderr, "%s\n", notice.c_str());
        return kept && appended && notices.size() == 2 && notices[0].find(aside) != std::string::npos
            && notices[1].find(path) != std::string::npos && IsRegularFile(aside) && ReadBytes(path) == "old+";
    });
}

// A file whose mode keeps its own user from reading it (a history kept
// aside because it could not be read) is replaced by a private one its user
// can read back and append to; a stricter mode the user can read stays.
TEST_F(WholeFileTest, ASaveLeavesAFileItsUserCanReadBack)
{
    const struct {
        mode_t before, after;
    } cases[] = { { 0000, 0600 }, { 0200, 0600 }, { 0400, 0400 } };
    const std::string folder = UserFolder(FTemp, "own");
    for (const auto& c : cases) {
        ExpectAsUser([&] {
            const std::string path = folder + "/history";
            const bool made = WriteWholeFile(path, "old") == WriteResult::Ok && chmod(path.c_str(), c.before) == 0;
            const bool saved = WriteWholeFile(path, "new") == WriteResult::Ok;
            std::string bytes;
            const bool read = ReadWholeFile(path, bytes) == ReadResult::Ok && bytes == "new";
            const mode_t mode = ModeOf(path);
            std::fprintf(stderr, "%o: made %d, saved %d, read %d, mode %o\n", unsigned(c.before), made, saved, read,
                unsigned(mode));
            std::error_code error;
            const bool gone = fs::remove(path, error);
            return made && saved && read && mode == c.after && gone;
        });
    }
}

TEST_F(WholeFileTest, APlantedTemporaryNameIsNeverFollowed)
{
    const std::string victim = FTemp.File("victim");
    WriteBytes(victim, "untouched");
    fs::create_symlink(victim, FPath + ".tmp");
    ASSERT_EQ(WriteWholeFile(FPath, "saved"), WriteResult::Ok);
    EXPECT_EQ(ReadBytes(victim), "untouched");
    EXPECT_EQ(ReadBytes(FPath), "saved");
    EXPECT_EQ(
        Names(FTemp.File("")), (std::vector<std::string> { "victim", "youcantrashme.dat", "youcantrashme.dat.tmp" }));
}

TEST_F(WholeFileTest, LeftoverTemporariesOfOursGoAndNothingElse)
{
    // What a save cut off by a kill leaves: the name a save gives.
    ASSERT_EQ(WriteWholeFile(FPath, "saved"), WriteResult::Ok);
    const std::vector<std::string> ours { "youcantrashme.dat.0123abcd.tmp", "youcantrashme.dat.ffffffff.tmp" };
    for (const std::string& name : ours)
        WriteBytes(FTemp.File(name), "a full copy");
    const std::string victim = FTemp.File("victim");
    WriteBytes(victim, "untouched");
    // Look-alike names, and things of our very names that are no file of ours.
    const std::vector<std::string> others { "youcantrashme.dat.0123abc.tmp", "youcantrashme.dat.0123abcde.tmp",
        "youcantrashme.dat.0123ABCD.tmp", "youcantrashme.dat.0123abcg.tmp", "youcantrashme.dat.tmp",
        "youcantrashme.dat.0123abcd.tmp.old", "youcantrashme.dat-0123abcd.tmp", "xyoucantrashme.dat.0123abcd.tmp",
        "Restore.ini.0123abcd.tmp", "youcantrashme.dat.0123abcd.TMP" };
    for (const std::string& name : others)
        WriteBytes(FTemp.File(name), "someone else's");
    fs::create_symlink(victim, FTemp.File("youcantrashme.dat.11111111.tmp"));
    fs::create_directory(FTemp.File("youcantrashme.dat.22222222.tmp"));
    WriteBytes(FTemp.File("youcantrashme.dat.22222222.tmp/youcantrashme.dat.33333333.tmp"), "inside");
    ASSERT_EQ(mkfifo(FTemp.File("youcantrashme.dat.44444444.tmp").c_str(), 0600), 0);

    const std::vector<std::string> before = Names(FTemp.File(""));
    EXPECT_EQ(RemoveLeftoverTemporaries(FPath), 2);
    std::vector<std::string> kept = before;
    for (const std::string& name : ours)
        kept.erase(std::find(kept.begin(), kept.end(), name));
    EXPECT_EQ(Names(FTemp.File("")), kept);
    EXPECT_EQ(ReadBytes(victim), "untouched");
    EXPECT_EQ(ReadBytes(FPath), "saved");
    EXPECT_EQ(Names(FTemp.File("youcantrashme.dat.22222222.tmp")),
        std::vector<std::string> { "youcantrashme.dat.33333333.tmp" });
    EXPECT_EQ(RemoveLeftoverTemporaries(FPath), 0);
}

TEST_F(WholeFileTest, LeftoverTemporariesGoFromWhereALinkedFileIsSaved)
{
    // A save of a link writes beside the file it leads to.
    fs::create_directory(FTemp.File("real"));
    WriteBytes(FTemp.File("real/history.txt"), "kept");
    fs::create_symlink("real/history.txt", FPath);
    WriteBytes(FTemp.File("real/history.txt.89abcdef.tmp"), "a full copy");
    WriteBytes(FTemp.File("youcantrashme.dat.89abcdef.tmp"), "from before the link");
    WriteBytes(FTemp.File("real/youcantrashme.dat.89abcdef.tmp"), "not beside anything of ours");
    EXPECT_EQ(RemoveLeftoverTemporaries(FPath), 2);
    EXPECT_EQ(
        Names(FTemp.File("real")), (std::vector<std::string> { "history.txt", "youcantrashme.dat.89abcdef.tmp" }));
    EXPECT_EQ(Names(FTemp.File("")), (std::vector<std::string> { "real", "youcantrashme.dat" }));
    EXPECT_EQ(ReadBytes(FPath), "kept");
}

TEST_F(WholeFileTest, ALinkedFileStaysALinkAndItsTargetGetsTheContents)
{
    fs::create_directory(FTemp.File("real"));
    const std::string target = FTemp.File("real/history.txt");
    WriteBytes(target, "old");
    chmod(target.c_str(), 0400);
    fs::create_symlink("real/history.txt", FTemp.File("hop")); // relative, through a second link
    fs::create_symlink(FTemp.File("hop"), FPath);
    ASSERT_EQ(WriteWholeFile(FPath, "new"), WriteResult::Ok);
    EXPECT_TRUE(fs::is_symlink(FPath));
    EXPECT_TRUE(fs::is_symlink(FTemp.File("hop")));
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_EQ(ModeOf(target), 0400u);
    EXPECT_EQ(Names(FTemp.File("real")), std::vector<std::string> { "history.txt" });
    // Only root may append to a file of mode 0400; for others it stays as it was.
    const bool root = geteuid() == 0;
    EXPECT_EQ(AppendToFile(FPath, 3, "+"), root ? AppendResult::Ok : AppendResult::Changed);
    EXPECT_EQ(ReadBytes(target), root ? "new+" : "new");
    EXPECT_TRUE(fs::is_symlink(FPath));

    // A link to nothing yet: the file is made where it points.
    fs::create_symlink("real/later.txt", FTemp.File("dangling"));
    ASSERT_EQ(WriteWholeFile(FTemp.File("dangling"), "made"), WriteResult::Ok);
    EXPECT_TRUE(fs::is_symlink(FTemp.File("dangling")));
    EXPECT_EQ(ReadBytes(FTemp.File("real/later.txt")), "made");
}

TEST_F(WholeFileTest, OnlyRegularFilesAreReadOrReplaced)
{
    // A FIFO with no writer would block an ordinary open for ever.
    ASSERT_EQ(mkfifo(FPath.c_str(), 0600), 0);
    fs::create_directory(FTemp.File("folder"));
    for (const std::string& path : { FPath, FTemp.File("folder") }) {
        std::string bytes, reason;
        EXPECT_EQ(ReadWholeFile(path, bytes, &reason), ReadResult::Failed) << path;
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(WriteWholeFile(path, "x", &reason), WriteResult::CreateFailed) << path;
        EXPECT_EQ(AppendToFile(path, 0, "x"), AppendResult::Changed) << path;
        EXPECT_FALSE(IsRegularFile(path));
    }
    EXPECT_TRUE(fs::is_fifo(FPath));
    EXPECT_EQ(Names(FTemp.File("")), (std::vector<std::string> { "folder", "youcantrashme.dat" }));
}
#endif

} // namespace
