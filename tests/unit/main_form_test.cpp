/*
 * Drives TMainForm through fakes for its window, clipboard, clock and background work, and checks
 * the list, the status line and the files it leaves. A test usually calls Start, then Record for
 * copies, and then Paste or Peek to read the offer as another program would. Time passes when the
 * fake clock is advanced, and deferred calls wait in the view until RunSoon. Files are real, in a
 * temporary folder per test, so a second form over that folder plays the next start. The later
 * tests stop a history read partway with a gated preload, to run commands during the load.
 */
#include "app/error.h"
#include "app/form_command.h"
#include "app/history_preload.h"
#include "app/main_form.h"
#include "clip/paste_session.h"
#include "fake_timer.h"
#include "settings/restore.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

using namespace morunata;
namespace fs = std::filesystem;

namespace {

// The main window as the transport sees it: a virtual list that stores only
// its row count and selection, a status line, the WITH CRLF mark.
class FakeView : public MainView, public StoredForm {
public:
    int rows = 0;
    // The index -1 stands for no selection, as in an empty list.
    int selected = -1;
    int repaints = 0;
    std::string caption, status;
    Rgb statusColour { 0, 0, 0 };
    bool crlf = true;
    PlayOptions playChecked;
    // Holds the calls the form deferred. Nothing runs them until a test calls RunSoon, so a test
    // can look at the state between a paste and the rest of its STOP.
    std::vector<std::function<void()>> soon;
    int closes = 0, confs = 0, infos = 0;
    std::vector<std::string> openedFolders;
    std::optional<std::string> openAnswer, saveAnswer;
    std::string proposedOpen, proposedSave;
    int top = 225, left = 419, width = 208, height = 200;

    void SetCaption(const std::string& c) override { caption = c; }
    // Setting the count drops the selection, even when the count stays the same. The form
    // therefore has to select a row again after it changes the list, and the tests on
    // view.selected see whether it did.
    void SetRowCount(int count) override
    {
        rows = count;
        selected = -1;
    }
    int ItemIndex() const override { return selected; }
    // An index outside the list clears the selection instead of being clamped. With 3 rows, index
    // 2 is taken, while 3 gives -1.
    void SetItemIndex(int index) override { selected = (index >= 0 && index < rows) ? index : -1; }
    void RepaintList() override { ++repaints; }
    void SetStatus(const std::string& c, Rgb colour) override
    {
        status = c;
        statusColour = colour;
    }
    bool CRLFChecked() const override { return crlf; }
    void SetCRLFChecked(bool c) override { crlf = c; }
    void SetPlayChecked(PlayOptions options) override { playChecked = options; }
    void CallSoon(std::function<void()> call) override { soon.push_back(std::move(call)); }
    // The window's event loop turns: runs the calls made so far.
    void RunSoon()
    {
        // The queue is swapped out before it runs. A call that defers another one then adds to the
        // empty queue, not to the vector being walked, and the new call waits for the next turn.
        std::vector<std::function<void()>> calls;
        calls.swap(soon);
        for (auto& call : calls)
            call();
    }
    std::optional<std::string> ExecuteOpen(const std::string& f) override
    {
        proposedOpen = f;
        return openAnswer;
    }
    std::optional<std::string> ExecuteSave(const std::string& f) override
    {
        proposedSave = f;
        return saveAnswer;
    }
    void ShowConf() override { ++confs; }
    void ShowInfo() override { ++infos; }
    bool OpenProgramFolder(const std::string& folder) override
    {
        openedFolders.push_back(folder);
        // Stands for a shell that refuses to open the folder, the case in which the form is
        // expected to show nothing.
        return false;
    }
    void Close() override { ++closes; }
    StoredForm& Stored() override { return *this; }

    std::string Name() const override { return "MainForm"; }
    int Top() const override { return top; }
    int Left() const override { return left; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void SetTop(int v) override { top = v; }
    void SetLeft(int v) override { left = v; }
    void SetWidth(int v) override { width = v; }
    void SetHeight(int v) override { height = v; }
    int ComponentCount() const override { return 0; }
    // ComponentCount is 0, so a caller that keeps to the count does not get here. Throwing makes a
    // wrong index fail the test at once.
    StoredComponent& Component(int) override { throw Error("no components"); }
};

// Plays both sides of the clipboard. The form's session offers through Server and hears of changes
// through onChange, while the tests act as the other programs with Copy, Paste and Peek. The
// nested objects report to the board by reference, so the board has to outlive the form that owns
// them.
struct FakeClipboard : ClipboardSystem {
    struct Watcher : TClipWatcher {
        FakeClipboard& board;
        explicit Watcher(FakeClipboard& b)
            : board(b)
        {
            // The count follows the watcher's lifetime: 1 while recording and 0 once the form has
            // let its watcher go. Copy relies on it to decide whether anyone hears of a change.
            ++board.watchers;
        }
        ~Watcher() override { --board.watchers; }
    };
    struct Server : TPasteServer {
        FakeClipboard& board;
        explicit Server(FakeClipboard& b)
            : board(b)
        {
            // The pointer is set here and cleared in the destructor, so a test can tell whether
            // the server still exists, for instance during the paste that ends play.
            board.server = this;
        }
        ~Server() override { board.server = nullptr; }
        bool Offer(std::uint64_t offer) override
        {
            // A refusal leaves offers, ownOffer and standing as they were, so offers counts the
            // successful ones and a waiting PLAY does not raise it.
            if (board.held)
                return false; // another program holds the clipboard open
            ++board.offers;
            board.ownOffer = true;
            // Paste and Peek hand this number back to the session, as a reader of the latest offer
            // would.
            board.standing = offer;
            return true;
        }
        void Withdraw() override { board.ownOffer = false; }
        // With tellsOwner at its default of false the answer is false even while the offer stands.
        // The tests on giving a copy back set it to true.
        bool Holds() const override { return board.tellsOwner && board.ownOffer; }
    };
    Server* server = nullptr;
    // Whether the server can tell that its offer still owns the clipboard.
    bool tellsOwner = false;

    TChangeProc onChange;
    // Borrowed from the form that created its paste server last. When a test starts a second form
    // on the same board, Paste and Peek go to that one.
    TPasteSession* session = nullptr;
    std::uint64_t standing = 0;
    test::FakeClock clock;
    int watchers = 0, offers = 0;
    bool hasText = true, ownOffer = false, excluded = false, unreadable = false, held = false;
    std::string text;

    std::unique_ptr<TClipWatcher> CreateClipWatcher(TChangeProc c) override
    {
        onChange = std::move(c);
        return std::make_unique<Watcher>(*this);
    }
    std::unique_ptr<TPasteServer> CreatePasteServer(TPasteSession& s) override
    {
        session = &s;
        return std::make_unique<Server>(*this);
    }
    std::unique_ptr<TTimer> CreateTimer(TNotifyProc fire) override { return clock.MakeTimer(std::move(fire)); }
    // The change notice of what the clipboard holds now.
    void Notify()
    {
        ClipChange change;
        if (hasText)
            change.text = text;
        change.ownOffer = ownOffer;
        change.excluded = excluded;
        if (unreadable)
            change.failure = "クリップボードを開くことができません";
        // Runs the form's handler directly on this call stack, so an exception it throws comes out
        // of Notify and a test can catch it.
        onChange(change);
    }

    // Another program copies text; only a watcher that exists hears of it.
    void Copy(const std::string& t)
    {
        text = t;
        hasText = true;
        // Another program's copy takes the clipboard over, so the form's own offer ends whether or
        // not a watcher is there to hear of it.
        ownOffer = false;
        if (watchers > 0)
            Notify();
    }
    // A paste in another program, and the time until the offer after it.
    std::optional<std::string> Paste()
    {
        // The callback's true marks this read as a paste, which moves play on; Peek answers false
        // and leaves the selection alone. The result is empty when the session has nothing to hand
        // out.
        std::optional<std::string> got = session->Serve(standing, [] { return true; });
        // The next offer follows a paste only after this delay. Without the advance a second Paste
        // would still ask for the offer already used.
        clock.Advance(TPasteSession::kReofferDelayMs);
        return got;
    }
    // A read of the standing offer that is no paste.
    std::optional<std::string> Peek()
    {
        return session->Serve(standing, [] { return false; });
    }
};

class TempFolder {
public:
    TempFolder()
    {
        // The test's name keeps the folders of different tests apart. A parameterized test has a
        // slash in its name, so the path can be nested, and create_directories makes all of its
        // levels.
        path_ = fs::temp_directory_path()
            / ("morunata-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before its destructor may have left under the same name.
        // Several tests depend on starting without a history or settings file.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    // The form store is given its folder with the slash at the end, and file names are appended to
    // it directly, as in the expected value of HistoryFile.
    std::string Slash() const { return path_.string() + "/"; }
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

std::string ReadFile(const fs::path& p)
{
    // Binary mode keeps CR LF as two bytes on Windows too, which the exact comparisons need. A
    // file that cannot be opened reads as an empty string, so tests that care about its absence
    // ask fs::exists.
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void WriteFile(const fs::path& p, const std::string& bytes)
{
    // Replaces what the file held. The temporary stream is closed at the end of this statement, so
    // the bytes are in the file before the caller goes on.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Writes the history in place, so that a test reads the file as soon as a
// flush returns; with threads, on threads of their own as the programs do.
struct TestRunner : TBackgroundRunner {
    // A test sets this before the write it wants on a thread. By default the work has finished
    // when Run returns, and the future it gives back is already done.
    bool threads = false;
    std::future<void> Run(std::function<void()> work) override
    {
        return threads ? ThreadRunner().Run(std::move(work)) : InPlaceRunner().Run(std::move(work));
    }
};

// Gives each test a new folder, window, clipboard and form. The store is pointed at the folder in
// the constructor's body, before any FormCreate, and shut down in the destructor's body, before
// the members are destroyed.
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() { InitFormStore(folder.Slash()); }
    ~MainFormTest() override { ShutdownFormStore(); }

    void Start()
    {
        // FormCreate has to come first: it sets up the form and the name of the history file, and
        // FormShow then reads the history and the stored settings. Tests that need something
        // between the two call them separately.
        form.FormCreate();
        form.FormShow();
    }
    void Record(std::initializer_list<const char*> texts)
    {
        // Recording has to be on before the first Copy, because the fake clipboard tells nobody of
        // a copy while there is no watcher. Calling Record again goes on with the same list.
        form.StartRecording();
        for (const char* t : texts)
            board.Copy(t);
    }

    TempFolder folder;
    FakeView view;
    FakeClipboard board;
    TestRunner background;
    // Declared last so that it is destroyed first. Its watcher and server write to board when they
    // go, and it holds references to the view and the runner as well.
    TMainForm form { view, board, &background };
};

} // namespace

// PLAY waiting for a clipboard another program holds says so while it
// plays, and says what it does again once the offer is taken, or once STOP
// or RECORD ended playing (and then no offer takes the clipboard back).
TEST_F(MainFormTest, PlayThatWaitsForTheClipboardSaysSo)
{
    Start();
    board.held = true;
    form.mnuPlayClick();
    EXPECT_EQ(view.status, "NOW PLAYING...");
    // The wait is shown only after this time has passed, so a clipboard that is held for a moment
    // does not make the status line flicker.
    board.clock.Advance(TPasteSession::kWaitShownMs);
    EXPECT_EQ(view.status, "NOW WAITING...");
    EXPECT_EQ(view.statusColour, clBlue);
    board.held = false;
    board.clock.Advance(TPasteSession::kBusyRetryMs);
    EXPECT_EQ(view.status, "NOW PLAYING...");
    // The refused tries are not counted, so this one offer is the one made after the clipboard
    // became free.
    EXPECT_EQ(board.offers, 1);

    // Both ways out of a waiting PLAY must cancel its retries. The clipboard is freed after the
    // command and the clock runs on, so a retry left behind would raise offers to 2 or change the
    // status line.
    for (auto [end, status] : { std::pair { &TMainForm::mnuStopClick, "NOW STOPPING..." },
             std::pair { &TMainForm::mnuRecordClick, "NOW RECORDING..." } }) {
        board.held = true;
        form.mnuPlayClick();
        board.clock.Advance(1000);
        EXPECT_EQ(view.status, "NOW WAITING...");
        (form.*end)();
        EXPECT_EQ(view.status, status);
        board.held = false;
        board.clock.Advance(1000);
        EXPECT_EQ(view.status, status);
        EXPECT_EQ(board.offers, 1);
    }
}

TEST(ClipRowText, NumbersRowsAndCountsBytes)
{
    EXPECT_EQ(ClipRowText(0, "abc"), "0001(    3bytes):abc");
    EXPECT_EQ(ClipRowText(0, ""), "0001(    0bytes):");
    // The row number is the index plus one, padded with zeros to four digits, and the count is
    // padded with spaces to five. Index 11 gives 0012, and 2345 bytes give one leading space.
    EXPECT_EQ(ClipRowText(11, std::string(2345, 'x')), "0012( 2345bytes):" + std::string(2345, 'x'));
    // The widths are minimums: index 9999 gives the five digits 10000, and the prefix grows by one
    // character rather than cutting the number.
    EXPECT_EQ(ClipRowText(9999, "a"), "10000(    1bytes):a");
    // A six-digit count widens the prefix to 18 characters: 4 for the number, 1 for the bracket, 6
    // for the count, 5 for the word bytes and 2 for the closing bracket and colon.
    EXPECT_EQ(ClipRowText(0, std::string(100000, 'y')).substr(0, 18), "0001(100000bytes):");
    EXPECT_EQ(ClipRowText(1, "日本"), "0002(    6bytes):日本"); // bytes, not characters
    EXPECT_EQ(ClipRowText(0, "a\r\nb"), "0001(    4bytes):a\r\nb");
    EXPECT_EQ(ClipRowText(0, "abcdef", 2), "0001(    6bytes):ab"); // the count stays whole
}

TEST_F(MainFormTest, RowsOfHugeClipsShowTheirStartAndTheirWholeSize)
{
    Start();
    Record({ "small" });
    // Goes straight into the list without passing the clipboard, as the row's text is what matters
    // here.
    form.AddClip(std::string(10 * 1024 * 1024, 'z'));
    EXPECT_EQ(form.RowText(0), "0001(    5bytes):small");
    const std::string row = form.RowText(1);
    EXPECT_EQ(row.substr(0, 22), "0002(10485760bytes):zz");
    // The prefix has 20 characters, since 10485760 takes 8 digits, and kRowTextBytes of the clip
    // follow. Drawing a row thus costs the same however large the clip is.
    EXPECT_EQ(row.size(), 20 + kRowTextBytes);
}

// Compares the last character with the full stop, 0x2E in ASCII. The t of open is 0x74 and gets
// one, while the exclamation mark is 0x21 and does not. An empty message has no last character and
// must stay empty.
TEST(ErrorBoxText, AddsAFullStopAfterCharactersThatSortAfterIt)
{
    EXPECT_EQ(ErrorBoxText("ファイル x は開けません"), "ファイル x は開けません.");
    EXPECT_EQ(ErrorBoxText("Cannot open"), "Cannot open.");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText("Really!"), "Really!");
    EXPECT_EQ(ErrorBoxText(""), "");
}

TEST_F(MainFormTest, CreationJoinsTheClipboardAndStops)
{
    form.FormCreate();
    EXPECT_EQ(view.caption, "モルナタ");
    EXPECT_EQ(view.status, "NOW STOPPING...");
    EXPECT_EQ(view.statusColour, clGray);
    EXPECT_EQ(board.watchers, 0); // nothing is read from the clipboard until RECORD
    EXPECT_EQ(board.offers, 0); // the paste server makes no offer until PLAY
    EXPECT_EQ(form.State(), csStopped);
    EXPECT_EQ(form.HistoryFile(), folder.Slash() + "youcantrashme.dat");
    form.mnuRecordClick();
    // A second RECORD must not create a second watcher, or each copy would be entered twice.
    form.mnuRecordClick();
    EXPECT_EQ(board.watchers, 1);
    form.mnuPlayClick();
    // PLAY lets the watcher go, and so do STOP and FormDestroy further down. Checking the count
    // after each one shows that no path leaves a watcher behind.
    EXPECT_EQ(board.watchers, 0);
    form.mnuRecordClick();
    form.mnuStopClick();
    EXPECT_EQ(board.watchers, 0);
    form.mnuRecordClick();
    form.FormDestroy();
    EXPECT_EQ(board.watchers, 0);
}

TEST_F(MainFormTest, EveryTransitionSetsStateAndStatusLine)
{
    Start();
    form.mnuRecordClick();
    EXPECT_EQ(form.State(), csRecording);
    EXPECT_EQ(view.status, "NOW RECORDING...");
    EXPECT_EQ(view.statusColour, clRed);
    form.mnuPlayClick();
    form.mnuPlayClick(); // each PLAY offers again
    EXPECT_EQ(form.State(), csPlaying);
    EXPECT_EQ(view.status, "NOW PLAYING...");
    EXPECT_EQ(view.statusColour, clBlue);
    EXPECT_EQ(board.offers, 2);
    form.mnuStopClick();
    form.mnuStopClick();
    EXPECT_EQ(form.State(), csStopped);
    EXPECT_EQ(view.statusColour, clGray);
}

TEST_F(MainFormTest, RecordingAppendsInCopyOrderAndSelectsTheFirstRow)
{
    Start();
    Record({ "one", "two" });
    // Moves the selection off the first row, so that the next copy has to bring it back for the
    // check below to hold.
    view.SetItemIndex(1);
    board.Copy("two"); // the same text twice gives two entries
    EXPECT_EQ(form.Clips(), (ClipList { "one", "two", "two" }));
    EXPECT_EQ(view.rows, 3);
    EXPECT_EQ(view.selected, 0);
}

TEST_F(MainFormTest, RecordsNothingThatIsNotNewTextWhileRecording)
{
    Start();
    // With no watcher this copy reaches nobody. The same goes for the one made while playing.
    board.Copy("while stopped");
    form.StartPlaying();
    board.Copy("while playing");
    form.StartRecording();
    // The notice now carries no text at all, which must not turn into an empty entry.
    board.hasText = false; // an image, or nothing
    board.Notify();
    board.excluded = true; // marked secret by the program that copied
    board.Copy("password");
    board.excluded = false;
    form.StartPlaying();
    form.StartRecording(); // our offer still stands: reading it must not loop
    board.Notify();
    EXPECT_TRUE(form.Clips().empty());
    EXPECT_EQ(view.rows, 0);
}

TEST_F(MainFormTest, AManagerKeepingOrPuttingBackTheCopyBeforeAddsNoEntry)
{
    Start();
    Record({ "one" });
    ClipChange copy;
    copy.text = "two";
    copy.owner = 1;
    copy.atMs = 1000;
    board.onChange(copy);
    // Same text, another owner, 50 ms later: this is taken for the same copy, so the list stays at
    // two entries.
    ClipChange kept = copy; // taken over at once by a manager
    kept.owner = 2;
    kept.atMs = 1050;
    board.onChange(kept);
    // A notice that the clipboard was emptied adds nothing, and it does not make the form forget
    // the last text either, as the next notice shows.
    ClipChange emptied; // the manager quit
    emptied.emptied = true;
    emptied.atMs = 90000;
    board.onChange(emptied);
    ClipChange restored = copy; // and another put the text back
    restored.owner = 3;
    // The text comes back 40 ms after the clipboard was emptied but 89 seconds after it was
    // copied. What counts is how soon it follows the emptying, not how old the copy is.
    restored.atMs = 90040;
    board.onChange(restored);
    EXPECT_EQ(form.Clips(), (ClipList { "one", "two" }));
    // A new recording knows nothing of the copies before it.
    form.StopTransport();
    form.StartRecording();
    // Owner and text are the ones just ignored and only 60 ms have passed, yet the notice now adds
    // an entry. Starting to record must therefore clear what is remembered of earlier copies.
    restored.atMs = 90100;
    board.onChange(restored);
    EXPECT_EQ(form.Clips(), (ClipList { "one", "two", "two" }));
}

// STOP puts back what the clipboard held when PLAY began, where recording
// saw it: the user's last copy, never a secret, never a guess.
class StopGiveBackTest;
// One row of the table below: what happens before PLAY, what happens between the first paste and
// STOP, and what another program can read afterwards. The steps are plain function pointers taking
// the fixture, since the table is built before any fixture exists.
struct GiveBackCase {
    const char* name;
    void (*beforePlay)(StopGiveBackTest&);
    // Null when nothing happens between the first paste and STOP.
    void (*whilePlaying)(StopGiveBackTest&);
    // Empty when nothing may be put back. A text given back comes as it was copied, two, without
    // the line end that play adds.
    std::optional<std::string> afterStop;
};

// Found by GoogleTest when it prints a parameter, so a failure shows the case's name and not the
// bytes of the struct.
void PrintTo(const GiveBackCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds the steps the table points to as static functions. As members of the fixture's own class
// they can reach its protected form, board and view through the reference they are given.
class StopGiveBackTest : public MainFormTest, public ::testing::WithParamInterface<GiveBackCase> {
public:
    static void RecordOneTwo(StopGiveBackTest& t) { t.Record({ "one", "two" }); }
    static void SecretLast(StopGiveBackTest& t)
    {
        t.Record({ "one", "two" });
        // Only the last copy is marked as excluded. Nothing may be put back then: the secret must
        // not be, and the text before it is no longer what the clipboard held.
        t.board.excluded = true;
        t.board.Copy("password");
        t.board.excluded = false;
    }
    // Copies nobody saw may have come while stopped.
    static void StoppedInBetween(StopGiveBackTest& t)
    {
        t.Record({ "one", "two" });
        t.form.StopTransport();
    }
    static void CopyWhilePlaying(StopGiveBackTest& t) { t.board.Copy("while playing"); }
    // TAKE hands out the last entry: play ran out, and nothing follows it.
    static void TakeRunsOut(StopGiveBackTest& t)
    {
        // The options are set before recording starts, so PLAY begins with TAKE on and the list of
        // two entries runs out with the second paste.
        PlayOptions take;
        take.take = true;
        t.form.SetPlay(take);
        t.Record({ "one", "two" });
    }
    static void PasteTheLast(StopGiveBackTest& t)
    {
        // The rest of STOP runs at once, long before the offer would follow.
        EXPECT_EQ(t.board.session->Serve(t.board.standing, [] { return true; }), "two\r\n");
        t.view.RunSoon();
        EXPECT_EQ(t.form.State(), csStopped);
    }
};

TEST_P(StopGiveBackTest, StopGivesBackTheCopyRecordingSawLastBeforePlay)
{
    // STOP puts a copy back only where the server can tell that its own offer still owns the
    // clipboard, so that it cannot overwrite what another program placed there.
    board.tellsOwner = true;
    Start();
    GetParam().beforePlay(*this);
    form.StartPlaying();
    EXPECT_EQ(board.Paste(), "one\r\n");
    if (GetParam().whilePlaying)
        GetParam().whilePlaying(*this);
    form.StopTransport();
    // Lets the delay after a paste run out, so that an offer still scheduled at STOP would show up
    // in the two reads below.
    board.clock.Advance(TPasteSession::kReofferDelayMs);
    EXPECT_EQ(board.Peek(), GetParam().afterStop);
    EXPECT_EQ(board.Paste(), GetParam().afterStop);
    // The one paste of entry one moved the selection from row 0 to row 1, where it must stay. With
    // TAKE the list has become empty by now, so that case is left out.
    if (GetParam().beforePlay != StopGiveBackTest::TakeRunsOut) {
        EXPECT_EQ(view.selected, 1); // a paste after STOP moves nothing
    }
}

INSTANTIATE_TEST_SUITE_P(MainForm, StopGiveBackTest,
    ::testing::Values(GiveBackCase { "RecordingThenPlay", StopGiveBackTest::RecordOneTwo, nullptr, "two" },
        GiveBackCase { "ASecretCopiedLast", StopGiveBackTest::SecretLast, nullptr, std::nullopt },
        GiveBackCase { "StoppedInBetween", StopGiveBackTest::StoppedInBetween, nullptr, std::nullopt },
        GiveBackCase { "ACopyMadeWhilePlayingStays", StopGiveBackTest::RecordOneTwo, StopGiveBackTest::CopyWhilePlaying,
            std::nullopt },
        GiveBackCase { "TakeRanOut", StopGiveBackTest::TakeRunsOut, StopGiveBackTest::PasteTheLast, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainFormTest, AnUnreadableClipboardRaisesAndKeepsRecording)
{
    Start();
    Record({ "kept" });
    board.unreadable = true;
    // The failure in the notice comes out as an exception through the watcher's callback. Neither
    // the list nor the recording state may change on the way.
    EXPECT_THROW(board.Notify(), Error);
    EXPECT_EQ(form.Clips(), (ClipList { "kept" }));
    EXPECT_EQ(form.State(), csRecording);
}

TEST_F(MainFormTest, PlayingServesTheSelectedEntryAndWraps)
{
    Start();
    Record({ "1", "2", "3" });
    form.StartPlaying();
    std::vector<std::string> served;
    for (int i = 0; i < 4; ++i)
        served.push_back(*board.Paste());
    // Play adds CR LF to each entry while WITH CRLF is on, and after the third entry it goes back
    // to the first.
    EXPECT_EQ(served, (std::vector<std::string> { "1\r\n", "2\r\n", "3\r\n", "1\r\n" }));
    // The selection is the entry the next paste gets. Four pastes over three rows take it from 0
    // through 1, 2 and 0 to 1.
    EXPECT_EQ(view.selected, 1);
    EXPECT_EQ(view.repaints, 4);

    // The fake does not flip the mark by itself. The test sets it as the window would, and the
    // handler then reads it.
    view.crlf = false;
    form.mnuCRLFClick();
    EXPECT_EQ(*board.Paste(), "2");
    form.mnuLastClick();
    // The read gets the text of entry 3, but the selection stays on row 2, so the paste that
    // follows gets the same text again.
    EXPECT_EQ(*board.Peek(), "3"); // a read that is no paste moves nothing
    EXPECT_EQ(view.selected, 2);
    EXPECT_EQ(*board.Paste(), "3");
    EXPECT_EQ(view.selected, 0);
}

TEST_F(MainFormTest, PlayingEdgeCases)
{
    Start();
    form.StartPlaying();
    // Without TAKE or ONCE an empty list still plays, as if it held one empty entry.
    EXPECT_EQ(*board.Paste(), "\r\n"); // empty list: CR LF alone
    view.crlf = false;
    form.mnuCRLFClick();
    EXPECT_EQ(*board.Paste(), "");
    EXPECT_EQ(view.selected, -1);

    // Record switched from playing to recording, so PLAY has to be started again before the
    // pastes. WITH CRLF is still off from above, so nothing is added to the text.
    Record({ "a\r\nb" });
    form.StartPlaying();
    EXPECT_EQ(*board.Paste(), "a\r\nb"); // served whole
    EXPECT_EQ(*board.Paste(), "a\r\nb"); // one entry: always the same
    EXPECT_EQ(view.selected, 0);

    form.mnuClearClick(); // CLEAR while playing
    // The offer still stands after CLEAR and gives an empty text, as opposed to no text at all
    // after STOP below.
    EXPECT_EQ(*board.Paste(), "");

    form.StopTransport();
    EXPECT_FALSE(board.Paste().has_value()); // not playing: nothing placed
    form.StartRecording();
    EXPECT_FALSE(board.Paste().has_value());
    EXPECT_FALSE(board.Peek().has_value());
}

TEST_F(MainFormTest, ListEditsFollowTheSelectionRules)
{
    Start();
    form.mnuFirstClick();
    form.mnuLastClick();
    form.LBKeyDown(VK_DELETE_KEY, 0); // empty list: nothing happens
    form.LBSearchCleared();
    EXPECT_EQ(view.selected, -1);

    Record({ "a", "b", "c" });
    form.mnuLastClick();
    EXPECT_EQ(view.selected, 2);
    form.mnuFirstClick();
    EXPECT_EQ(view.selected, 0);

    view.SetItemIndex(1);
    form.LBKeyDown('A', 0); // only Delete edits
    EXPECT_EQ(form.ClipCount(), 3);
    form.LBKeyDown(VK_DELETE_KEY, ssShift); // whatever the modifiers
    EXPECT_EQ(form.Clips(), (ClipList { "a", "c" }));
    // Row 1 was deleted, and the next start of play is the first row again, whatever took the
    // deleted one's place.
    EXPECT_EQ(view.selected, 0); // the first row, not the neighbour

    view.SetItemIndex(1);
    form.LBSearchCleared(); // Backspace emptied the type-ahead text
    EXPECT_EQ(view.selected, 0);

    form.mnuClearClick();
    EXPECT_EQ(view.rows, 0);
    EXPECT_EQ(view.selected, -1);
    EXPECT_EQ(form.State(), csRecording); // CLEAR leaves the transport alone

    Record({ "only" });
    form.LBKeyDown(VK_DELETE_KEY, 0);
    EXPECT_EQ(view.rows, 0);
    EXPECT_EQ(view.selected, -1);
}

TEST_F(MainFormTest, CommandsReachTheWindow)
{
    Start();
    form.FormKeyDown('A', 0);
    EXPECT_EQ(view.closes, 0);
    form.FormKeyDown(VK_ESCAPE_KEY, ssCtrl);
    form.mnuExitClick();
    // Escape with Ctrl held and the exit command make the two closes; the letter A before them
    // made none.
    EXPECT_EQ(view.closes, 2);
    form.mnuConfClick();
    form.mnuInfoClick();
    form.mnuFLDRClick(); // the shell's refusal shows nothing
    EXPECT_EQ(view.confs, 1);
    EXPECT_EQ(view.infos, 1);
    EXPECT_EQ(view.openedFolders, (std::vector<std::string> { folder.Slash() }));
}

TEST_F(MainFormTest, FirstStartHasNoFilesAndKeepsTheDesign)
{
    // Starting must not create files. With nothing to read, the window keeps the position it was
    // designed with, here the fake's initial 419 and 225.
    Start();
    EXPECT_TRUE(view.crlf);
    EXPECT_TRUE(form.WithCRLF());
    EXPECT_EQ(view.rows, 0);
    EXPECT_EQ(view.left, 419);
    EXPECT_EQ(view.top, 225);
    EXPECT_FALSE(fs::exists(folder / "Restore.ini"));
    EXPECT_FALSE(fs::exists(folder / "youcantrashme.dat"));
}

TEST_F(MainFormTest, CloseSavesHistoryGeometryAndOptionForTheNextStart)
{
    Start();
    Record({ "first", "日本語" });
    view.crlf = false;
    form.mnuCRLFClick();
    view.left = 10;
    // A negative position is valid, for instance on a screen above the main one, and has to come
    // back as it is.
    view.top = -20;
    view.width = 300;
    view.height = 400;
    form.FormClose();
    // Ends the first form's use of the shared board before the second form creates its own paste
    // server there.
    form.FormDestroy();
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "first\r\n日本語\r\n");

    // A new view with the design's values, so whatever differs from them below must have come from
    // the files.
    FakeView next;
    TMainForm again(next, board, &background);
    again.FormCreate();
    again.FormShow();
    // The three characters of the second entry come back unchanged, so the bytes written and the
    // way they are read agree.
    EXPECT_EQ(again.Clips(), (ClipList { "first", "日本語" }));
    EXPECT_EQ(next.selected, 0);
    EXPECT_FALSE(next.crlf);
    EXPECT_FALSE(again.WithCRLF());
    EXPECT_EQ(next.left, 10);
    EXPECT_EQ(next.top, -20);
    EXPECT_EQ(next.width, 300);
    EXPECT_EQ(next.height, 400);
}

// A close writes the history only when the file is not the list already;
// whatever else happened to the file since it was read or written, it is
// written again.
TEST_F(MainFormTest, ACloseRewritesTheHistoryOnlyWhenItIsNotTheListAlready)
{
    const fs::path history = folder / "youcantrashme.dat";
    // A day in the past, so that a file written during the test gets a clearly different time even
    // where the file system's clock is coarse.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    const struct {
        const char* what;
        std::string before; // the file at the start
        std::function<void(TMainForm&)> meanwhile;
        bool rewritten;
    } cases[] = {
        { "nothing changed", "a\r\nb\r\n", [](TMainForm&) {}, false },
        { "copies, already added", "a\r\nb\r\n",
            [&](TMainForm& f) {
                f.AddClip("c");
                // The flush has already added c to the file, so the close that follows finds
                // nothing left to write.
                f.FlushHistory();
            },
            false },
        { "a copy not added yet", "a\r\nb\r\n", [](TMainForm& f) { f.AddClip("c"); }, true },
        { "another line format", "a\nb\n", [](TMainForm&) {}, true },
        { "replaced by another program", "a\r\nb\r\n",
            [&](TMainForm&) {
                WriteFile(folder / "other.tmp", "A\r\nB\r\n");
                // The new file has the same size and holds other text. The form must notice that
                // it is no longer the file it read, although its own list has not changed.
                fs::rename(folder / "other.tmp", history);
            },
            true },
        { "written over, size kept", "a\r\nb\r\n",
            [&](TMainForm&) {
                WriteFile(history, "A\r\nB\r\n");
                // Size and name are the same as before, which leaves the changed time to tell that
                // the contents are not.
                fs::last_write_time(history, old + std::chrono::hours(1));
            },
            true },
        { "removed", "a\r\nb\r\n", [&](TMainForm&) { fs::remove(history); }, true },
    };
    for (const auto& c : cases) {
        WriteFile(history, c.before);
        fs::last_write_time(history, old);
        FakeView v;
        TMainForm f(v, board, &background);
        f.FormCreate();
        f.FormShow();
        c.meanwhile(f);
        const std::string contents = fs::exists(history) ? ReadFile(history) : "(none)";
        // Taken after the step and before the close. Where the step itself wrote to the file, its
        // new time is the one the close has to leave alone.
        const auto before = fs::exists(history) ? fs::last_write_time(history) : old;
        f.FormClose();
        EXPECT_EQ(ReadFile(history), FormatHistory(f.Clips())) << c.what;
        if (c.rewritten) {
            // Compares the bytes from before the close with those after it, so a close that wrote
            // nothing fails here. A removed file counts as the text (none), which differs from the
            // list.
            EXPECT_NE(contents, ReadFile(history)) << c.what;
        } else {
            EXPECT_EQ(fs::last_write_time(history), before) << c.what;
        }
    }
}

// The files beside the history whose names start with "youcantrashme.dat.unread-".
std::vector<fs::path> UnreadCopies(const TempFolder& folder)
{
    std::vector<fs::path> found;
    // Searching backwards from position 0 can match only at the start of the name, which makes
    // this a test for the prefix.
    for (const auto& entry : fs::directory_iterator(folder / ""))
        if (entry.path().filename().string().rfind("youcantrashme.dat.unread-", 0) == 0)
            found.push_back(entry.path());
    return found;
}

TEST_F(MainFormTest, ACopyEndsAtItsFirstNulAndNothingAfterItIsLost)
{
    Start();
    Record({ "first" });
    // The length is given because a string built from the literal alone would already stop at the
    // NUL. The form must cut the text itself, here from 9 bytes to the 4 of pass.
    board.Copy(std::string("pass\0word", 9));
    // The NUL comes first, so the entry is empty, and it is still added.
    board.Copy(std::string("\0hidden", 7));
    Record({ "third" });
    EXPECT_EQ(form.Clips(), (ClipList { "first", "pass", "", "third" }));
    form.FormClose();
    form.FormDestroy();

    FakeView next;
    TMainForm again(next, board, &background);
    again.FormCreate();
    // A NUL in the file would make this read stop and report it. That it does not throw shows that
    // the entries were cut before they were written.
    EXPECT_NO_THROW(again.FormShow());
    EXPECT_EQ(again.Clips(), (ClipList { "first", "pass", "", "third" }));
}

TEST_F(MainFormTest, AHistoryNotReadWholeIsKeptAsideBeforeAnySave)
{
    // The 25 bytes break down into 7 for the first line, 4 for pass, 1 NUL, 4 for word, 2 for its
    // line end and 7 for the third line. The NUL is therefore at offset 11, the number looked for
    // in the message.
    const std::string original("first\r\npass\0word\r\nthird\r\n", 25);
    WriteFile(folder / "youcantrashme.dat", original);
    form.FormCreate();
    std::string message;
    try {
        // FormShow reports the problem by throwing, but the list is filled with what could be read
        // first. The form stays usable, and the test goes on with it.
        form.FormShow();
    } catch (const Error& e) {
        message = e.what();
    }
    EXPECT_EQ(form.Clips(), (ClipList { "first", "pass" }));
    const std::vector<fs::path> copies = UnreadCopies(folder);
    // The copy has to exist as soon as the start has finished, before a save can replace the only
    // file that holds the rest.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFile(copies[0]), original);
    // Said once, with the byte it stopped at and the name of the copy.
    EXPECT_NE(message.find(" 11 "), std::string::npos) << message;
    EXPECT_NE(message.find(copies[0].filename().string()), std::string::npos) << message;

    Record({ "new" });
    form.FormClose();
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "first\r\npass\r\nnew\r\n");
    EXPECT_EQ(ReadFile(copies[0]), original);
    // The close wrote the shorter list over the history. That must neither touch the copy nor make
    // another one.
    EXPECT_EQ(UnreadCopies(folder).size(), 1u);
}

// A UTF-16 history that breaks off (a lone surrogate) is not read at all:
// kept aside whole, and the message says where it breaks.
TEST_F(MainFormTest, AUtf16HistoryThatIsNotWholeTextIsKeptAside)
{
    // The mark, "a" CR LF, then a high surrogate (U+D83D) before "b".
    const std::string original = "\xFF\xFE" + std::string("a\0\r\0\n\0", 6) + "\x3D\xD8" + std::string("b\0", 2);
    WriteFile(folder / "youcantrashme.dat", original);
    form.FormCreate();
    std::string message;
    try {
        form.FormShow();
    } catch (const Error& e) {
        message = e.what();
    }
    EXPECT_TRUE(form.Clips().empty());
    EXPECT_NE(message.find("UTF-16"), std::string::npos) << message;
    // The mark takes 2 bytes and the three units before the break take 2 each, so the lone
    // surrogate starts at byte 8.
    EXPECT_NE(message.find(" 8 "), std::string::npos) << message;
    const std::vector<fs::path> copies = UnreadCopies(folder);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFile(copies[0]), original);
    Record({ "new" });
    form.FormClose();
    // Nothing of the broken file was loaded, so the new list has just the entry recorded after the
    // start.
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "new\r\n");
    EXPECT_EQ(ReadFile(copies[0]), original);
}

#ifndef _WIN32
TEST_F(MainFormTest, AHistoryThatCouldNotBeOpenedIsKeptAsideAndTheNewListSaved)
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' own checks need file descriptors, which this test
    // takes away; the build without them runs it.
    GTEST_SKIP() << "needs file descriptors the sanitizers use";
#endif
    WriteFile(folder / "youcantrashme.dat", "precious\r\n");
    form.FormCreate();
    // No file can be opened while the history is read, whoever runs the test.
    rlimit saved {};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit none = saved;
    // With a soft limit of 0 each attempt to open a file fails, even for an administrator, whom
    // file permissions would not stop. The hard limit stays as it was, so the soft one can be
    // raised again.
    none.rlim_cur = 0;
    setrlimit(RLIMIT_NOFILE, &none);
    std::string message;
    try {
        form.FormShow();
    } catch (const Error& e) {
        message = e.what();
    }
    // Restored before anything else is checked, as saving and the helpers that read files need
    // descriptors again.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_NE(message.find("は開けません"), std::string::npos) << message;
    EXPECT_EQ(view.rows, 0);

    Record({ "new" });
    form.FormClose();
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "new\r\n");
    const std::vector<fs::path> copies = UnreadCopies(folder);
    ASSERT_EQ(copies.size(), 1u);
    // The file that could not be opened is still there under its new name with its old bytes,
    // while the history's own name holds the new list.
    EXPECT_EQ(ReadFile(copies[0]), "precious\r\n");
    EXPECT_TRUE(fs::exists(folder / "Restore.ini"));
}
#endif

TEST_F(MainFormTest, FlushesAppendNewEntriesAndRewriteAfterAnyOtherChange)
{
    int asked = 0;
    // Counts the requests instead of acting on them, so the file changes exactly when the test
    // calls FlushHistory.
    form.SetFlushScheduler([&] { ++asked; });
    WriteFile(folder / "youcantrashme.dat", "kept\r\n");
    Start();
    // Reading a history that matches the list leaves nothing to write, so the start must not ask
    // for a flush.
    EXPECT_EQ(asked, 0);
    form.FlushHistory(); // nothing to do
    Record({ "a", "b" });
    // One request for each of the two copies.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(form.FlushPending());
    form.FlushHistory();
    EXPECT_FALSE(form.FlushPending());
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "kept\r\na\r\nb\r\n");

    // The steps run in order on the same list, and each expected file builds on the one before.
    // Deleting row 1, for example, takes a out of kept, a, b and c, and the later copies add to
    // what is left.
    const struct {
        const char* step;
        std::function<void()> change;
        std::string file;
    } steps[] = {
        { "copy", [&] { board.Copy("c"); }, "kept\r\na\r\nb\r\nc\r\n" },
        { "delete",
            [&] {
                view.selected = 1;
                form.LBKeyDown(VK_DELETE_KEY, {});
            },
            "kept\r\nb\r\nc\r\n" },
        { "copy after delete", [&] { board.Copy("d"); }, "kept\r\nb\r\nc\r\nd\r\n" },
        // Someone else changed the file: it is rewritten, not added to.
        { "outside change",
            [&] {
                WriteFile(folder / "youcantrashme.dat", "other\r\n");
                board.Copy("e");
            },
            "kept\r\nb\r\nc\r\nd\r\ne\r\n" },
        { "clear", [&] { form.mnuClearClick(); }, "" },
        { "copy after clear", [&] { board.Copy("f"); }, "f\r\n" },
    };
    for (const auto& s : steps) {
        s.change();
        form.FlushHistory();
        EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), s.file) << s.step;
    }
    // The history file in another line format is rewritten whole at the first flush.
    WriteFile(folder / "lf.txt", "x\ny\n");
    view.openAnswer = (folder / "lf.txt").string();
    // Replaces the list but not the place it is saved to: the flush writes to the history file,
    // and the opened file keeps its LF line ends.
    form.mnuOpenClick();
    board.Copy("z");
    form.FlushHistory();
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "x\r\ny\r\nz\r\n");
    EXPECT_EQ(ReadFile(folder / "lf.txt"), "x\ny\n");
}

// A long history is rewritten on a thread of its own while the list goes on
// changing; the file ends as the list, also when the window closes meanwhile.
TEST_F(MainFormTest, ALongHistoryIsRewrittenOnAThreadOfItsOwn)
{
    const fs::path history = folder / "youcantrashme.dat";
    int asked = 0;
    form.SetFlushScheduler([&] { ++asked; });
    background.threads = true;
    std::string bytes;
    // Stops at 1,049,576 bytes or more. The three entries removed below take 109 bytes each, 327
    // together, so the spare 1000 keep the list above 1 MiB for each write.
    for (int i = 0; bytes.size() < (1u << 20) + 1000; ++i)
        bytes += "entry " + std::to_string(i) + std::string(100, 'x') + "\r\n";
    WriteFile(history, bytes);
    Start();
    auto remove = [&](int row) {
        view.selected = row;
        form.LBKeyDown(VK_DELETE_KEY, {});
    };

    remove(0);
    // The deletion just above has asked for a flush too. Starting again from 0 leaves the request
    // that FlushHistory itself makes.
    asked = 0;
    form.FlushHistory();
    EXPECT_TRUE(form.WritingHistory());
    EXPECT_EQ(asked, 1); // to see the write's end
    // Changes the list after the write has begun. The running write knows nothing of this, so
    // another one has to follow.
    remove(5); // while it writes
    Record({ "new" });
    // Each flush looks whether the running write has ended and starts the next if changes are
    // left. The writes take real time, so the loop sleeps, and it gives up after some ten seconds
    // rather than hang.
    for (int i = 0; i < 1000 && (form.FlushPending() || form.WritingHistory()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        form.FlushHistory();
    }
    EXPECT_FALSE(form.FlushPending());
    EXPECT_EQ(ReadFile(history), FormatHistory(form.Clips()));
    EXPECT_EQ(form.Clips().back(), "new");

    remove(0);
    form.FlushHistory();
    EXPECT_TRUE(form.WritingHistory());
    Record({ "last" });
    // Closes while a write is under way and a newer entry waits. The close must see both through
    // before it returns, as the next three checks show.
    form.FormClose();
    EXPECT_FALSE(form.WritingHistory());
    EXPECT_EQ(ReadFile(history), FormatHistory(form.Clips()));
    EXPECT_EQ(form.Clips().back(), "last");
}

TEST_F(MainFormTest, AFailedFlushIsReportedOnceAndTriedAgain)
{
    form.SetFlushScheduler([] {});
    Start();
    // A folder under the history's name makes the write fail on any system. It is empty, so
    // fs::remove can take it away again later.
    fs::create_directory(folder / "youcantrashme.dat");
    Record({ "a" });
    EXPECT_THROW(form.FlushHistory(), Error);
    Record({ "b" });
    EXPECT_NO_THROW(form.FlushHistory()); // still failing, but already said
    // The silent failure must not lose the change: it stays pending, and the flush after the
    // folder has gone writes both entries.
    EXPECT_TRUE(form.FlushPending());
    fs::remove(folder / "youcantrashme.dat");
    form.FlushHistory();
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "a\r\nb\r\n");
    Record({ "c" });
    fs::remove(folder / "youcantrashme.dat");
    fs::create_directory(folder / "youcantrashme.dat");
    EXPECT_THROW(form.FlushHistory(), Error); // a new failure after a success is said again
}

TEST_F(MainFormTest, AFailedHistoryWriteKeepsTheWindowOpenAndSavesNothingElse)
{
    Start();
    Record({ "x" });
    fs::create_directory(folder / "youcantrashme.dat"); // cannot be replaced by a file
    // Gives the settings something new to save, so a missing Restore.ini below shows that the
    // close stopped before reaching them.
    view.left = 1;
    try {
        form.FormClose();
        FAIL() << "closed";
    } catch (const SettingsError&) {
        FAIL() << "taken for a settings failure";
    } catch (const Error& e) {
        // The file and the system's reason.
        EXPECT_NE(
            std::string(e.what()).find(folder.Slash() + "youcantrashme.dat を作成できません: "), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(folder / "Restore.ini"));
    fs::remove(folder / "youcantrashme.dat");
    form.FormClose(); // the next attempt goes through
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "x\r\n");
    EXPECT_TRUE(fs::exists(folder / "Restore.ini"));
}

TEST_F(MainFormTest, ASecondCloseLeavesWithoutAHistoryThatCannotBeWritten)
{
    Start();
    Record({ "x" });
    fs::create_directory(folder / "youcantrashme.dat");
    try {
        form.FormClose();
        FAIL() << "closed at the first try";
    } catch (const Error& e) {
        // The message has to tell the user that closing again leaves without saving the list. The
        // second close does exactly that, so nobody should run into it unwarned.
        EXPECT_NE(std::string(e.what()).find("もう一度終了すると、リストは保存せずに設定だけを保存して終了します"),
            std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(folder / "Restore.ini"));
    // The same failure no longer stops the close. The list is given up, and the settings are now
    // saved.
    EXPECT_NO_THROW(form.FormClose());
    EXPECT_TRUE(fs::is_directory(folder / "youcantrashme.dat"));
    EXPECT_TRUE(fs::exists(folder / "Restore.ini"));

    // A write that succeeds in between makes the next failure keep the window again.
    fs::remove(folder / "youcantrashme.dat");
    // This success takes back the permission the failed close had given, and so the next failure
    // throws once more before a close goes through.
    form.FlushHistory();
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "x\r\n");
    // Changes the list, so that the close below has something to write and can fail.
    form.LBKeyDown(VK_DELETE_KEY, {});
    fs::remove(folder / "youcantrashme.dat");
    fs::create_directory(folder / "youcantrashme.dat");
    EXPECT_THROW(form.FormClose(), Error);
    EXPECT_NO_THROW(form.FormClose());
}

TEST_F(MainFormTest, SessionEndSavesLikeAClose)
{
    Start();
    Record({ "kept at log-off" });
    EXPECT_TRUE(form.SessionEnding());
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "kept at log-off\r\n");
    EXPECT_TRUE(fs::exists(folder / "Restore.ini"));

    // Once: a second end of the same session saves nothing new.
    fs::remove(folder / "youcantrashme.dat");
    // Both files are removed so that a second save would show by bringing them back.
    fs::remove(folder / "Restore.ini");
    EXPECT_TRUE(form.SessionEnding());
    EXPECT_FALSE(fs::exists(folder / "youcantrashme.dat"));
    EXPECT_FALSE(fs::exists(folder / "Restore.ini"));
    Record({ "later" }); // the log-off was cancelled, and the user went on
    // The new entry ends the effect of the first save. The whole list is written, including the
    // entry whose file was removed above.
    EXPECT_TRUE(form.SessionEnding());
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "kept at log-off\r\nlater\r\n");
}

TEST_F(MainFormTest, FailedSettingsAloneLetTheWindowClose)
{
    Start();
    Record({ "x" });
    // A folder in the place of Restore.ini makes saving the settings fail while the history can
    // still be written.
    fs::create_directory(folder / "Restore.ini");
    try {
        form.FormClose();
        FAIL() << "no failure reported";
    } catch (const SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find(folder.Slash() + "Restore.ini"), std::string::npos) << e.what();
    }
    // The history is written although the close threw, which is why losing the settings alone need
    // not keep the window open.
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "x\r\n");
    std::string errors;
    // A session end cannot stop to show a message, so the failure comes back as false and its text
    // through the pointer.
    EXPECT_FALSE(form.SessionEnding(&errors));
    EXPECT_NE(errors.find("Restore.ini"), std::string::npos) << errors;
}

TEST_F(MainFormTest, OpenReplacesTheListAndSaveWritesIt)
{
    Start();
    Record({ "old" });
    // Mixes the three line ends CR LF, LF and CR, and the last line has none. That makes four
    // entries.
    WriteFile(folder / "crafted.txt", "a\r\nb\nc\rd");
    view.openAnswer = (folder / "crafted.txt").string();
    form.mnuOpenClick();
    EXPECT_EQ(view.proposedOpen, form.HistoryFile());
    EXPECT_EQ(form.Clips(), (ClipList { "a", "b", "c", "d" }));
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(form.State(), csRecording);

    view.openAnswer = (folder / "missing.txt").string();
    EXPECT_THROW(form.mnuOpenClick(), Error);
    // The file is read before the list is replaced, so the four entries survive a file that is not
    // there.
    EXPECT_EQ(form.ClipCount(), 4); // a failed open leaves the list

    WriteFile(folder / "empty.txt", "");
    view.openAnswer = (folder / "empty.txt").string();
    form.mnuOpenClick();
    EXPECT_EQ(view.rows, 0);
    EXPECT_EQ(view.selected, -1);

    view.openAnswer.reset();
    form.mnuOpenClick(); // cancel: nothing changes
    EXPECT_EQ(view.proposedOpen, (folder / "empty.txt").string()); // the last file confirmed

    Record({ "x", "y" });
    view.saveAnswer = (folder / "out.txt").string();
    form.mnuSaveClick();
    // Opening other files did not change what SAVE proposes. The two dialogs remember their names
    // separately, and each starts from the history file.
    EXPECT_EQ(view.proposedSave, form.HistoryFile());
    EXPECT_EQ(ReadFile(folder / "out.txt"), "x\r\ny\r\n");
    view.saveAnswer.reset();
    form.mnuSaveClick();
    EXPECT_EQ(view.proposedSave, (folder / "out.txt").string());
}

// ---------------------------------------------------------------- play options

namespace {

// The fields come in the order reverse, take, once, the same as the arguments of With.
constexpr PlayOptions kReverse { true, false, false };
constexpr PlayOptions kTake { false, true, false };
constexpr PlayOptions kOnce { false, false, true };

PlayOptions With(bool reverse, bool take, bool once)
{
    return PlayOptions { reverse, take, once };
}

} // namespace

TEST_F(MainFormTest, EachWayOfPlayingHandsOutTheEntriesInItsOrder)
{
    // Each row gives the options, what the pastes get and what stays in the list. TAKE empties the
    // list and ONCE leaves it whole; either one ends play after the last entry, while without them
    // it wraps and the limit of 5 pastes ends the loop.
    struct Case {
        PlayOptions options;
        std::vector<std::string> served; // until the paste server gets nothing, at most 5
        ClipList left;
    } cases[] = {
        { With(false, false, false), { "1", "2", "3", "1", "2" }, { "1", "2", "3" } },
        { With(true, false, false), { "3", "2", "1", "3", "2" }, { "1", "2", "3" } },
        { With(false, true, false), { "1", "2", "3" }, {} },
        { With(true, true, false), { "3", "2", "1" }, {} },
        { With(false, false, true), { "1", "2", "3" }, { "1", "2", "3" } },
        { With(true, false, true), { "3", "2", "1" }, { "1", "2", "3" } },
        { With(true, true, true), { "3", "2", "1" }, {} },
    };
    Start();
    view.crlf = false;
    form.mnuCRLFClick();
    for (const Case& c : cases) {
        const std::string name
            = (c.options.reverse ? "R" : "-") + std::string(c.options.take ? "T" : "-") + (c.options.once ? "O" : "-");
        form.mnuClearClick();
        form.SetPlay(c.options);
        Record({ "1", "2", "3" });
        form.StartPlaying();
        std::vector<std::string> served;
        while (served.size() < 5) {
            std::optional<std::string> text = board.Paste();
            if (!text)
                break;
            served.push_back(*text);
            // Runs the rest of STOP that the last paste put off, so the state and the rows are
            // final when the loop ends.
            view.RunSoon();
        }
        EXPECT_EQ(served, c.served) << name;
        EXPECT_EQ(form.Clips(), c.left) << name;
        EXPECT_EQ(view.rows, static_cast<int>(c.left.size())) << name;
        EXPECT_EQ(form.State(), c.options.take || c.options.once ? csStopped : csPlaying) << name;
        if (c.options.once && !c.options.take) { // PLAY again plays the list again
            form.StartPlaying();
            // The selection has gone back to where play starts, so the next PLAY hands out 1 in
            // order, or 3 with REVERSE.
            EXPECT_EQ(board.Paste(), c.served[0]) << name;
        }
    }
}

TEST_F(MainFormTest, TheLastPasteGetsItsTextAndStopRunsAfterIt)
{
    Start();
    form.SetPlay(kTake);
    Record({ "name", "street" });
    form.StartPlaying();
    EXPECT_EQ(view.status, "NOW PLAYING... 2 LEFT [TAKE]");
    EXPECT_EQ(*board.Paste(), "name\r\n");
    EXPECT_EQ(view.status, "NOW PLAYING... 1 LEFT [TAKE]");
    // The server that serves the last entry lives on through its callback.
    ASSERT_TRUE(board.server);
    EXPECT_EQ(*board.Paste(), "street\r\n");
    ASSERT_TRUE(board.server);
    // The paste server's next look finds play over at once; the rest of
    // STOP waits for the window's event loop.
    EXPECT_EQ(form.State(), csStopped);
    EXPECT_FALSE(board.Peek().has_value());
    EXPECT_FALSE(board.Paste().has_value());
    // The two reads after the end found nothing and must not have queued further calls.
    EXPECT_EQ(view.soon.size(), 1u);
    view.RunSoon();
    EXPECT_EQ(view.status, "NOW STOPPING... 0 LEFT [TAKE]");
    EXPECT_EQ(view.statusColour, clGray);
    EXPECT_EQ(view.rows, 0);

    // A PLAY or RECORD before that call keeps its own state.
    Record({ "again" });
    form.StartPlaying();
    EXPECT_EQ(*board.Paste(), "again\r\n");
    // Recording starts after the last paste has queued its call. When that call runs it has to see
    // that another command came first and leave the recording alone.
    form.StartRecording();
    view.RunSoon();
    EXPECT_EQ(form.State(), csRecording);
    EXPECT_EQ(view.status, "NOW RECORDING... 0 LEFT [TAKE]");

    // Nor does a form that has gone meanwhile mind the call.
    board.Copy("last");
    form.StartPlaying();
    EXPECT_EQ(*board.Paste(), "last\r\n");
    // The queued call stays in the view and runs after this, so it must not rely on what
    // FormDestroy has released.
    form.FormDestroy();
    view.RunSoon();
}

TEST_F(MainFormTest, TakenEntriesLeaveTheHistoryFileAsADeleteDoes)
{
    Start();
    Record({ "a", "b", "c" });
    form.FlushHistory();
    ASSERT_EQ(ReadFile(folder / "youcantrashme.dat"), "a\r\nb\r\nc\r\n");
    form.SetPlay(kTake);
    form.StartPlaying();
    board.Paste();
    // Handing an entry out with TAKE changes the list, so the file has to be rewritten from its
    // start and not just added to.
    EXPECT_TRUE(form.FlushPending());
    form.FlushHistory();
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "b\r\nc\r\n");
    board.Paste();
    board.Paste();
    view.RunSoon();
    form.FlushHistory();
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "");
}

TEST_F(MainFormTest, DeleteRecordAndSelectionDuringPlayWithOptions)
{
    Start();
    form.SetPlay(With(true, true, false));
    Record({ "a", "b", "c" });
    EXPECT_EQ(view.selected, 2); // REVERSE: each new entry selects itself, the newest
    form.StartPlaying();
    EXPECT_EQ(*board.Paste(), "c\r\n");
    // After c is taken the list is a and b, and the selection moves to b, the newest one left.
    EXPECT_EQ(view.selected, 1);
    form.LBKeyDown(VK_DELETE_KEY, 0); // "b" goes; play goes on from the newest
    EXPECT_EQ(form.Clips(), (ClipList { "a" }));
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(view.status, "NOW PLAYING... 1 LEFT [REVERSE TAKE]");

    // RECORD during PLAY, then PLAY again: the new entries come first.
    Record({ "d", "e" });
    EXPECT_EQ(view.selected, 2);
    form.StartPlaying();
    EXPECT_EQ(*board.Paste(), "e\r\n");
    EXPECT_EQ(*board.Paste(), "d\r\n");
    EXPECT_EQ(*board.Paste(), "a\r\n");
    // The state changes within the last paste, before RunSoon has run.
    EXPECT_EQ(form.State(), csStopped);

    // ONCE counts from the selection, wherever the user puts it.
    form.SetPlay(kOnce);
    Record({ "1", "2", "3", "4" });
    view.SetItemIndex(1);
    // Setting the index through the fake tells the form nothing, as a click in the real list
    // would. With row 1 of 4 selected, rows 1, 2 and 3 are left to play.
    form.LBSelectionChanged();
    EXPECT_EQ(view.status, "NOW RECORDING... 3 LEFT [ONCE]");
    form.mnuLastClick();
    EXPECT_EQ(view.status, "NOW RECORDING... 1 LEFT [ONCE]");
}

TEST_F(MainFormTest, MenuItemsTurnTheOptionsOverAndTheirMarksFollow)
{
    Start();
    EXPECT_EQ(view.playChecked, PlayOptions {});
    EXPECT_EQ(view.status, "NOW STOPPING...");
    form.mnuReverseClick();
    EXPECT_EQ(form.Play(), kReverse);
    EXPECT_EQ(view.playChecked, kReverse);
    // REVERSE alone has no count of entries left, because play wraps around without end. The count
    // appears once TAKE or ONCE is on.
    EXPECT_EQ(view.status, "NOW STOPPING... [REVERSE]");
    form.mnuTakeClick();
    form.mnuOnceClick();
    EXPECT_EQ(view.playChecked, With(true, true, true));
    form.mnuReverseClick();
    form.mnuTakeClick();
    EXPECT_EQ(view.playChecked, kOnce);
    form.mnuOnceClick();
    EXPECT_EQ(view.playChecked, PlayOptions {});
    EXPECT_EQ(view.status, "NOW STOPPING..."); // all off: the status line as it always was
}

TEST_F(MainFormTest, TheOptionsAreKeptNextToWithCRLF)
{
    const fs::path ini = folder / "Restore.ini";
    Start();
    form.FormClose();
    // A window that never used them writes none of them.
    EXPECT_EQ(ReadFile(ini).find("mnuReverse"), std::string::npos);
    EXPECT_EQ(ReadFile(ini).find("mnuTake"), std::string::npos);

    form.SetPlay(With(true, false, true));
    // This close does write the options, as they have been used since the one before.
    form.FormClose();
    form.FormDestroy();
    {
        FakeView next;
        TMainForm again(next, board, &background);
        again.FormCreate();
        again.FormShow();
        EXPECT_EQ(again.Play(), With(true, false, true));
        EXPECT_EQ(next.playChecked, With(true, false, true));
        EXPECT_EQ(next.status, "NOW STOPPING... 0 LEFT [REVERSE ONCE]");
        // Turns REVERSE and ONCE off and TAKE on. The third form checks that the two turned off do
        // not come back from the earlier file.
        again.SetPlay(kTake);
        again.AddClip("x");
        again.AddClip("y");
        again.FormClose();
    }
    FakeView last;
    TMainForm third(last, board, &background);
    third.FormCreate();
    third.FormShow();
    EXPECT_EQ(third.Play(), kTake); // turned off is kept off
    EXPECT_EQ(last.selected, 0);
    EXPECT_EQ(last.status, "NOW STOPPING... 2 LEFT [TAKE]");
}

TEST_F(MainFormTest, AStartWithReverseSelectsTheNewest)
{
    WriteFile(folder / "Restore.ini", "[Application]\nmnuReverse=1\n");
    WriteFile(folder / "youcantrashme.dat", "a\r\nb\r\nc\r\n");
    Start();
    // The option has to be known before the first row is selected; otherwise play would start at a
    // and not at c.
    EXPECT_EQ(view.selected, 2);
    form.StartPlaying();
    EXPECT_EQ(*board.Peek(), "c\r\n");
}

TEST_F(MainFormTest, SplitReplacesTheSelectedEntryByItsPiecesInPlace)
{
    Start();
    Record({ "before", "a1\tb1\r\na2\tb2\r\n", "after" });
    form.FlushHistory();
    view.SetItemIndex(1);
    form.mnuSplitClick();
    // Tabs and line ends both separate the pieces, and the line end at the close of the text adds
    // no empty one. Four pieces replace one entry, so 3 rows become 6.
    EXPECT_EQ(form.Clips(), (ClipList { "before", "a1", "b1", "a2", "b2", "after" }));
    EXPECT_EQ(view.rows, 6);
    EXPECT_EQ(view.selected, 1);
    EXPECT_TRUE(form.FlushPending());
    form.FlushHistory();
    EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), "before\r\na1\r\nb1\r\na2\r\nb2\r\nafter\r\n");

    // Nothing to split: nothing changes, not even the file.
    view.SetItemIndex(5);
    form.mnuSplitClick();
    EXPECT_EQ(form.ClipCount(), 6);
    EXPECT_EQ(view.selected, 5);
    EXPECT_FALSE(form.FlushPending());
    view.SetItemIndex(-1);
    form.mnuSplitClick();
    EXPECT_EQ(form.ClipCount(), 6);

    // With REVERSE the selection goes where play starts: the last piece.
    form.SetPlay(kReverse);
    form.AddClip("x\ny\nz");
    form.mnuSplitClick();
    // The added entry makes 7 rows and its three pieces take its place, so 7 - 1 + 3 = 9. They are
    // rows 6 to 8, and play with REVERSE starts at the last.
    EXPECT_EQ(form.ClipCount(), 9);
    EXPECT_EQ(view.selected, 8);
    EXPECT_EQ(form.LBData(6), "x");
}

TEST_F(MainFormTest, CommandWordsSetTheOptionsAndSplit)
{
    Start();
    // The cases run in order on one form, so each expected value depends on the rows above. From
    // REVERSE and TAKE, for example, the plain Reverse leaves TAKE, and Once then adds ONCE.
    struct Case {
        Command command;
        PlayOptions after;
    } cases[] = {
        { Command::ReverseOn, kReverse },
        { Command::ReverseOn, kReverse }, // on stays on
        { Command::TakeOn, With(true, true, false) },
        { Command::Reverse, kTake }, // alone: turned over
        { Command::Once, With(false, true, true) },
        { Command::TakeOff, kOnce },
        { Command::OnceOff, PlayOptions {} },
        { Command::OnceOff, PlayOptions {} },
        { Command::Take, kTake },
        { Command::ReverseOff, kTake },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ApplyFormCommand(c.command, form)) << CommandWord(c.command);
        EXPECT_EQ(form.Play(), c.after) << CommandWord(c.command);
        EXPECT_EQ(view.playChecked, c.after) << CommandWord(c.command);
    }
    form.AddClip("a\nb");
    EXPECT_TRUE(ApplyFormCommand(Command::Split, form));
    EXPECT_EQ(form.Clips(), (ClipList { "a", "b" }));
    // TAKE is still on from the last case. Play does not end at once because the split has left
    // two entries.
    EXPECT_TRUE(ApplyFormCommand(Command::Play, form));
    EXPECT_EQ(form.State(), csPlaying);
    // False means the form has no part in the command, which leaves it to the caller, as Show and
    // Quit are.
    EXPECT_FALSE(ApplyFormCommand(Command::Show, form));
    EXPECT_FALSE(ApplyFormCommand(Command::Quit, form));
}

TEST_F(MainFormTest, PlayWithNothingToHandOutEndsAtOnceWithTakeOrOnce)
{
    Start();
    for (PlayOptions options : { kTake, kOnce }) {
        form.SetPlay(options);
        form.StartRecording();
        form.StartPlaying();
        // This end does not come out of a paste, so STOP runs to its end within StartPlaying, and
        // the status is right without RunSoon.
        EXPECT_EQ(form.State(), csStopped);
        EXPECT_EQ(board.watchers, 0); // RECORD has ended too, as with STOP
        EXPECT_EQ(board.offers, 0);
        EXPECT_EQ(view.status, std::string("NOW STOPPING... 0 LEFT [") + (options.take ? "TAKE" : "ONCE") + "]");
    }
    form.SetPlay(kReverse); // the list plays an empty entry, as it always has
    form.StartPlaying();
    EXPECT_EQ(form.State(), csPlaying);
    EXPECT_EQ(*board.Paste(), "\r\n");
}

namespace {

// A history of count entries of some 110 bytes each, several blocks of the
// list long; with nulEntry, that entry holds a NUL byte.
std::string LongHistory(int count, int nulEntry = -1)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        char head[32];
        // The head has 12 characters, the zeros keeping it at that length. With the 100 letters
        // and CR LF an entry takes 114 bytes, unless it is the one given the 9 extra bytes with
        // the NUL.
        std::snprintf(head, sizeof head, "entry %05d ", i);
        bytes += head;
        if (i == nulEntry)
            bytes += std::string("pass\0word", 9);
        // The letter changes from one entry to the next and repeats after 26, so entries that were
        // mixed up or joined wrongly would differ from the expected list.
        bytes += std::string(100, static_cast<char>('a' + i % 26)) + "\r\n";
    }
    return bytes;
}

// A start's read of the history that hands its first block over and then
// waits until the test lets it go on.
class HeldLoad {
public:
    // Wraps the real reader and puts a gate behind each block it delivers. The block is handed
    // over before the wait, so the form has rows to show while the read is held.
    explicit HeldLoad(const std::string& path)
        : FPreload(path,
            [this](const std::string& p, const std::function<void(ClipList&&)>& arrived, std::uint64_t* nulAt,
                FileStamp* stamp) {
                return StreamClipsFromFile(
                    p,
                    [&](ClipList&& clips) {
                        arrived(std::move(clips));
                        std::unique_lock<std::mutex> lock(FMutex);
                        // The condition is tested before waiting, so a Release that came first is
                        // not lost, and once the gate is open the later blocks pass without
                        // stopping.
                        FChanged.wait(lock, [this] { return FReleased; });
                    },
                    nulAt, stamp);
            })
    {
    }
    // Opens the gate even when a test returns early through a failed ASSERT. The reader would
    // otherwise still be waiting when FPreload is destroyed.
    ~HeldLoad() { Release(); }
    HistoryPreload& Preload() { return FPreload; }
    void Release()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FReleased = true;
        FChanged.notify_all();
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FReleased = false;
    HistoryPreload FPreload; // last: its thread ends before the gate goes
};

// At 114 bytes an entry this makes 342,000 bytes, more than the first block holds, so part of the
// list is still to come while the read is held.
constexpr int kLongHistory = 3000;

ClipList ListOf(const std::string& history)
{
    return ParseHistory(history);
}

} // namespace

TEST_F(MainFormTest, ALongHistoryShowsItsFirstRowsAtOnceAndTheRestAsTheyArrive)
{
    for (bool reverse : { false, true }) {
        SCOPED_TRACE(reverse ? "REVERSE" : "in order");
        const std::string history = LongHistory(kLongHistory);
        WriteFile(folder / "youcantrashme.dat", history);
        WriteFile(folder / "Restore.ini", reverse ? "[Application]\nmnuReverse=1\n" : "");
        FakeView shown;
        FakeClipboard clipboard;
        TMainForm loading(shown, clipboard, &background);
        loading.FormCreate();
        HeldLoad load(loading.HistoryFile());
        // Handed over between FormCreate, which settles the name of the file, and FormShow, which
        // takes the first rows from it.
        loading.UsePreload(&load.Preload());
        loading.FormShow();
        ASSERT_TRUE(loading.Loading());
        EXPECT_GT(shown.rows, 0);
        EXPECT_LT(shown.rows, kLongHistory);
        // The prefix of the row has 17 characters, with the count 112 padded to five places, so
        // the entry's text starts at position 17.
        EXPECT_EQ(loading.RowText(0).substr(17, 12), "entry 00000 ");
        // With REVERSE play starts from the newest, which for now is the last row that has
        // arrived. The selection has to move on to the real last row when the load ends.
        EXPECT_EQ(shown.selected, reverse ? shown.rows - 1 : 0);
        EXPECT_NE(shown.status.find("LOADING"), std::string::npos) << shown.status;

        load.Release();
        for (int turn = 0; turn < 10000 && loading.Loading(); ++turn) {
            // The reader needs real time, while the form looks for new blocks when its timer on
            // the fake clock fires; each turn therefore gives both. The limit on turns makes a
            // load that does not end fail the test below.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            clipboard.clock.Advance(TMainForm::kLoadPollMs);
        }
        ASSERT_FALSE(loading.Loading());
        EXPECT_EQ(shown.rows, kLongHistory);
        EXPECT_EQ(loading.Clips(), ListOf(history));
        // Left where the start put it, the selection is still the start.
        EXPECT_EQ(shown.selected, reverse ? kLongHistory - 1 : 0);
        EXPECT_EQ(shown.status.find("LOADING"), std::string::npos) << shown.status;
        // The file is the list: the close has nothing to write.
        const fs::file_time_type written = fs::last_write_time(folder / "youcantrashme.dat");
        loading.FormClose();
        EXPECT_EQ(fs::last_write_time(folder / "youcantrashme.dat"), written);
        EXPECT_EQ(ReadFile(folder / "youcantrashme.dat"), history);
        // Called while load still exists. It was declared after loading and so is destroyed before
        // it at the end of the scope.
        loading.FormDestroy();
    }
}

TEST_F(MainFormTest, EveryCommandDuringTheLoadActsOnTheWholeHistory)
{
    const std::string history = LongHistory(kLongHistory);
    const ClipList whole = ListOf(history);
    const fs::path file = folder / "youcantrashme.dat";
    const fs::path saved = folder / "saved.dat";
    struct Case {
        const char* name;
        bool reverse;
        // The read is let go on before the command; else the command runs
        // while it is held.
        bool released;
        // The command runs right after FormShow, with part of the rows in place, and check looks
        // at the result without moving the clock.
        std::function<void(TMainForm&, FakeView&, FakeClipboard&)> command;
        std::function<void(TMainForm&, FakeView&, FakeClipboard&)> check;
    };
    const std::vector<Case> cases = {
        { "PLAY and a paste", false, true,
            [&](TMainForm& f, FakeView&, FakeClipboard& b) {
                f.StartPlaying();
                EXPECT_EQ(*b.Paste(), std::string(whole[0]) + "\r\n");
                EXPECT_EQ(*b.Paste(), std::string(whole[1]) + "\r\n");
            },
            [&](TMainForm& f, FakeView& v, FakeClipboard&) {
                EXPECT_EQ(f.Clips(), whole);
                // Two pastes moved the selection from row 0 to row 2, and the rest of the file
                // arriving in between did not set it back.
                EXPECT_EQ(v.selected, 2);
            } },
        { "PLAY with REVERSE starts from the newest of the file", true, true,
            [&](TMainForm& f, FakeView&, FakeClipboard& b) {
                f.StartPlaying();
                EXPECT_EQ(*b.Paste(), std::string(whole[kLongHistory - 1]) + "\r\n");
            },
            [](TMainForm&, FakeView& v, FakeClipboard&) { EXPECT_EQ(v.selected, kLongHistory - 2); } },
        { "RECORD adds after the whole file", false, true,
            [](TMainForm& f, FakeView&, FakeClipboard& b) {
                f.StartRecording();
                b.Copy("new");
                f.FlushHistory();
            },
            [&](TMainForm& f, FakeView& v, FakeClipboard&) {
                EXPECT_EQ(f.Clips().size(), whole.size() + 1);
                EXPECT_EQ(f.Clips().back(), "new");
                EXPECT_EQ(v.rows, kLongHistory + 1);
                // The copy follows the last entry of the file, not the last one loaded when RECORD
                // was chosen.
                EXPECT_EQ(ReadFile(file), history + "new\r\n");
            } },
        { "Delete removes the selected entry only", false, true,
            [](TMainForm& f, FakeView& v, FakeClipboard&) {
                v.SetItemIndex(1);
                f.LBKeyDown(VK_DELETE_KEY, {});
                f.FlushHistory();
            },
            [&](TMainForm& f, FakeView& v, FakeClipboard&) {
                ClipList rest = whole;
                rest.erase(1);
                // Compared with the whole file less one entry, so rows that arrive after the
                // deletion must neither be lost nor bring the deleted one back.
                EXPECT_EQ(f.Clips(), rest);
                EXPECT_EQ(v.rows, kLongHistory - 1);
                EXPECT_EQ(ReadFile(file), FormatHistory(rest));
            } },
        { "SAVE writes the whole list", false, true,
            [&](TMainForm& f, FakeView& v, FakeClipboard&) {
                v.saveAnswer = saved.string();
                f.mnuSaveClick();
            },
            [&](TMainForm&, FakeView&, FakeClipboard&) { EXPECT_EQ(ReadFile(saved), history); } },
        { "a close while the read is held writes no history", false, false,
            [](TMainForm& f, FakeView&, FakeClipboard&) { f.FormClose(); },
            [&](TMainForm& f, FakeView&, FakeClipboard&) {
                // The close goes through without waiting for the read. The list is incomplete at
                // that point, and writing it would cut the file short, so the settings alone are
                // saved.
                EXPECT_TRUE(f.Loading());
                EXPECT_EQ(ReadFile(file), history);
                EXPECT_TRUE(fs::exists(folder / "Restore.ini"));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(file, history);
        WriteFile(folder / "Restore.ini", c.reverse ? "[Application]\nmnuReverse=1\n" : "");
        fs::remove(saved);
        FakeView shown;
        FakeClipboard clipboard;
        TMainForm loading(shown, clipboard, &background);
        loading.FormCreate();
        HeldLoad load(loading.HistoryFile());
        loading.UsePreload(&load.Preload());
        loading.FormShow();
        ASSERT_TRUE(loading.Loading());
        // The commands need the whole list and get it without a turn of the clock, so they have to
        // wait for the reader themselves. It must be let go first, as nothing else on this thread
        // would do it.
        if (c.released)
            load.Release();
        c.command(loading, shown, clipboard);
        EXPECT_EQ(loading.Loading(), !c.released);
        c.check(loading, shown, clipboard);
        loading.FormDestroy();
    }
}

TEST_F(MainFormTest, AHistoryFoundNotWholeAtTheEndOfItsLoadIsKeptAsideAndTheCommandGoesOn)
{
    // The NUL is in entry 2000, well behind the first block, so the start sees nothing wrong and
    // the damage turns up during the command.
    const std::string history = LongHistory(kLongHistory, 2000);
    WriteFile(folder / "youcantrashme.dat", history);
    form.FormCreate();
    HeldLoad load(form.HistoryFile());
    form.UsePreload(&load.Preload());
    form.FormShow();
    ASSERT_TRUE(form.Loading());
    load.Release();
    view.SetItemIndex(0);
    // The deletion makes the load finish. It must neither throw nor be dropped because of what the
    // rest of the file holds.
    form.LBKeyDown(VK_DELETE_KEY, {});
    // The entries up to the NUL, the one with it cut there, the first gone.
    ASSERT_EQ(form.Clips().size(), 2000u);
    EXPECT_EQ(form.Clips().back(), "entry 02000 pass");
    std::string message;
    try {
        // The report was put off through CallSoon, so it comes out here, after the command has
        // done its work.
        view.RunSoon();
    } catch (const Error& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("NUL"), std::string::npos) << message;
    const std::vector<fs::path> copies = UnreadCopies(folder);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFile(copies[0]), history);
    form.FormDestroy();
}
