// The Win32 adapters against the real Win32 API (run under Wine): utility
// windows, the clipboard format listener, delayed rendering, clipboard
// reads, text conversions, hot keys, key names, the hot key control, the row
// painting, the main window and the one-program guard.
#include "app/error.h"
#include "app/info_texts.h"
#include "clip_rows.h"
#include "conf_dialog.h"
#include "dpi.h"
#include "error_box.h"
#include "info_dialog.h"
#include "main_window.h"
#include "one_program.h"
#include "program_command.h"
#include "program_folder.h"
#include "stored_window.h"
#include "tool_glyphs.h"
#include "utility_window.h"
#include "win_clipboard.h"
#include "win_hot_keys.h"
#include "win_key_names.h"
#include "win_text.h"

#include <commctrl.h>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

using namespace morunata;
using namespace morunata::win;

namespace {

// Runs the message loop for a while, so that sent and posted messages arrive.
void Pump(DWORD ms)
{
    // The queue is emptied at least once, even for 0 ms. The unsigned difference of two tick
    // counts stays right when GetTickCount wraps round to zero.
    DWORD start = GetTickCount();
    do {
        MSG msg;
        // Besides the posted messages, PeekMessageW lets messages sent by other threads be
        // handled. That is how a render request or a SendMessageW from a second thread gets its
        // answer while a test waits.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

// Waits for a condition in slices of about 10 ms and gives false once more than ms have passed.
// The condition is asked before the first slice, so one that already holds costs no wait. It may
// be asked many times, so a condition that pastes or changes something must allow for that.
template <typename Pred> bool PumpUntil(Pred done, DWORD ms = 2000)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms)
            return false;
        Pump(10);
    }
    return true;
}

// Another program's copy, made from a window of the test.
void CopyText(HWND owner, const std::string& text, const std::vector<UINT>& markers = {}, DWORD markerValue = 0,
    UINT format = CF_UNICODETEXT)
{
    // An ASSERT_ macro returns from the function it stands in, so this helper must be void, and
    // after a failure here the calling test still runs on.
    ASSERT_TRUE(OpenClipboard(owner));
    // Emptying makes `owner` the owner of the clipboard, which SetClipboardData needs, and takes
    // the ownership from whoever had it, such as a paste session with an offer out.
    EmptyClipboard();
    ASSERT_TRUE(PlaceText(text, format));
    for (UINT f : markers) {
        // A marker is a movable block with one DWORD. Once SetClipboardData has taken it, it
        // belongs to the system and must not be freed here.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
        *static_cast<DWORD*>(GlobalLock(h)) = markerValue;
        GlobalUnlock(h);
        SetClipboardData(f, h);
    }
    // Text and markers go in during one opening of the clipboard, so no reader can find the text
    // without its marks.
    CloseClipboard();
}

// What another program's paste gets: the CF_TEXT bytes, or nothing.
std::optional<std::string> PasteText(HWND reader)
{
    // Nullopt stands both for a clipboard that would not open and for one without CF_TEXT. A text
    // of no characters comes back as an empty string instead.
    if (!OpenClipboard(reader))
        return std::nullopt;
    std::optional<std::string> text;
    // Where the format was only promised, this call makes the owner render it by a sent
    // WM_RENDERFORMAT and waits for the answer. In the paste tests this is what sets off a render.
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        auto* p = static_cast<const char*>(GlobalLock(h));
        // The block may be larger than the text, or lack a terminator: the text ends at the first
        // NUL or at the end of the block.
        text = std::string(p, strnlen(p, GlobalSize(h)));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

// A paste of CF_UNICODETEXT, and (in the same opening of the clipboard, as
// many programs do) of CF_TEXT too when `both`.
struct UnicodePaste {
    std::optional<std::wstring> unicode;
    // Also empty when the caller did not ask for both formats, so check it after a paste with
    // `both` set.
    std::optional<std::string> ansi;
};
UnicodePaste PasteUnicode(HWND reader, bool both = false)
{
    UnicodePaste got;
    if (!OpenClipboard(reader))
        return got;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        auto* p = static_cast<const wchar_t*>(GlobalLock(h));
        // GlobalSize counts bytes while wcsnlen counts characters, hence the division.
        got.unicode = std::wstring(p, wcsnlen(p, GlobalSize(h) / sizeof(wchar_t)));
        GlobalUnlock(h);
    }
    if (both) {
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            auto* p = static_cast<const char*>(GlobalLock(h));
            got.ansi = std::string(p, strnlen(p, GlobalSize(h)));
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return got;
}

// Another thread holds the clipboard open from start to release().
class ClipboardHolder {
public:
    // Both events are manual-reset and start unset. The constructor's body waits for FOpened, so
    // that a holder's scope begins with the clipboard already taken rather than with a race for
    // it.
    ClipboardHolder()
        : FOpened(CreateEventW(nullptr, TRUE, FALSE, nullptr))
        , FRelease(CreateEventW(nullptr, TRUE, FALSE, nullptr))
        , FThread([this] {
            // The window has to belong to the holder's own thread: a window can be destroyed only
            // by the thread that made it, and the clipboard is then open for somebody other than
            // the test's thread.
            HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
            // Wine's clipboard bridge may still be busy with the copy just
            // made: try until the clipboard is really ours.
            for (int tries = 0; !OpenClipboard(wnd) && tries < 500; ++tries)
                Sleep(10);
            SetEvent(FOpened.get());
            // The wait is limited to 10 s, so that a stuck test does not keep the clipboard shut
            // for good.
            WaitForSingleObject(FRelease.get(), 10000);
            // The holder does not empty the clipboard, so its content and owner are the same after
            // the hold as before it.
            CloseClipboard();
            DestroyWindow(wnd);
        })
    {
        WaitForSingleObject(FOpened.get(), 10000);
    }
    ~ClipboardHolder() { release(); }
    // May be called again, as the destructor does after an explicit call: the event simply stays
    // set, and a joined thread is no longer joinable. Because of the join, the clipboard is closed
    // by the time this returns.
    void release()
    {
        SetEvent(FRelease.get());
        if (FThread.joinable())
            FThread.join();
    }

private:
    // Must stay above FThread. Members are built in the order they are declared, and the thread
    // uses both events as soon as it starts.
    UniqueHandle FOpened, FRelease;
    std::thread FThread;
};

// The cafe, Japanese, a check mark and an emoji (outside the BMP): no ANSI
// code page holds all of them.
const std::string kUnicodeText = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93 \xF0\x9F\x98\x80";
// The same text in UTF-16. The emoji takes the pair D83D DE00, so these 11 characters are 12
// wchar_t, which is the length the list box has to report for this entry.
const std::wstring kUnicodeWide = L"caf\x00E9 \x65E5\x672C \x2713 \xD83D\xDE00";

// Reads the DWORD of a marker format. Nullopt means that the clipboard would not open or has no
// such format, which a test can thus tell from a mark whose value is 0.
std::optional<DWORD> ClipboardDword(UINT format)
{
    if (!OpenClipboard(nullptr))
        return std::nullopt;
    std::optional<DWORD> value;
    if (HANDLE h = GetClipboardData(format)) {
        value = *static_cast<const DWORD*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return value;
}

// A member of the old viewer chain that never passes a notice on, as a
// program that hangs or dies leaves it.
struct DeafViewer {
    // The empty handler forwards nothing, so a viewer behind this one in the chain hears no
    // notice. The window must be made before `next`, whose initializer puts it at the head of the
    // chain and keeps the former head.
    HWND wnd = AllocateHWnd([](TMessage&) {});
    HWND next = SetClipboardViewer(wnd);
    ~DeafViewer()
    {
        // The window leaves the chain while it still exists, so that the chain is joined up again
        // at `next` and does not point at a dead window.
        ChangeClipboardChain(wnd, next);
        DeallocateHWnd(wnd);
    }
};

// A window of the test that copies and pastes, as another program would.
struct Peer {
    // The handler holds `this`, and the destructor ends the window, so a Peer must not be copied
    // or moved.
    HWND wnd = AllocateHWnd([this](TMessage& m) { m.Result = DefWindowProcW(wnd, m.Msg, m.WParam, m.LParam); });
    ~Peer() { DeallocateHWnd(wnd); }
};

// Gathers the text of each reported error in `errors`, in order, for the test to compare. TearDown
// takes the reporter away because its lambda refers to the fixture, which ends with the test.
class ErrorsCollected : public ::testing::Test {
protected:
    std::vector<std::string> errors;
    void SetUp() override
    {
        SetErrorReporter([this](const std::string& m) { errors.push_back(m); });
    }
    void TearDown() override { SetErrorReporter(nullptr); }
};

} // namespace

// ---------------------------------------------------------------- utility windows

TEST(UtilityWindow, IsAHiddenZeroSizeToolWindowWhoseMethodSetsTheResult)
{
    std::vector<UINT> seen;
    // The handler gets each message of the window. With Result preset to 0, a handler that leaves
    // it alone answers 0, which is what the empty handler of DeafViewer relies on.
    HWND wnd = AllocateHWnd([&](TMessage& m) {
        seen.push_back(m.Msg);
        EXPECT_EQ(m.Result, 0); // preset
        if (m.Msg == WM_USER + 7)
            m.Result = static_cast<LRESULT>(m.WParam + m.LParam);
        else
            m.Result = DefWindowProcW(nullptr, m.Msg, m.WParam, m.LParam);
    });
    ASSERT_NE(wnd, nullptr);
    // Masking with both flags and comparing with one proves two things at once: the popup bit is
    // set and the visible bit is not.
    EXPECT_EQ(GetWindowLongPtrW(wnd, GWL_STYLE) & (WS_POPUP | WS_VISIBLE), WS_POPUP);
    EXPECT_TRUE(GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetParent(wnd), nullptr);
    RECT r;
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
    EXPECT_EQ(GetWindowTextLengthW(wnd), 0);

    // Within one thread SendMessageW calls the handler directly, so its Result, 40 + 2, is the
    // value returned.
    EXPECT_EQ(SendMessageW(wnd, WM_USER + 7, 40, 2), 42);
    DeallocateHWnd(wnd);
    EXPECT_FALSE(IsWindow(wnd));
    // Counted after the window has gone, since its destruction may itself bring messages to the
    // handler.
    std::size_t count = seen.size();
    // The system refuses a message to a destroyed window. The handler must not run again, as it
    // refers to locals of this test.
    SendMessageW(wnd, WM_USER + 7, 1, 1);
    EXPECT_EQ(seen.size(), count);
}

// The exception must not leave the window procedure: SendMessageW returns as usual, one error
// reaches the reporter, and `after` stays false because the handler was left at the throw.
TEST_F(ErrorsCollected, AnErrorInAWindowMethodIsReportedAndEndsTheMethod)
{
    bool after = false;
    HWND wnd = AllocateHWnd([&](TMessage& m) {
        if (m.Msg == WM_USER) {
            throw Error("ファイル C:\\x.dat は開けません");
            after = true;
        }
        m.Result = DefWindowProcW(nullptr, m.Msg, m.WParam, m.LParam);
    });
    SendMessageW(wnd, WM_USER, 0, 0);
    DeallocateHWnd(wnd);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "ファイル C:\\x.dat は開けません");
    EXPECT_FALSE(after);
    // The reporter gets the bare message; the full stop at the end is added only for the box.
    EXPECT_EQ(ErrorBoxText(errors[0]), "ファイル C:\\x.dat は開けません.");
}

namespace {

BOOL CALLBACK NoteErrorBox(HWND wnd, LPARAM found)
{
    // Called by EnumThreadWindows for each top-level window of the thread, with the vector to fill
    // in `found`. #32770 is the system's dialog class, which message boxes use. Returning TRUE
    // keeps the enumeration going.
    wchar_t name[16] = {};
    GetClassNameW(wnd, name, 16);
    if (std::wstring(name) == L"#32770" && IsWindowVisible(wnd))
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(wnd);
    return TRUE;
}

// The error boxes of this thread that are up.
std::vector<HWND> ErrorBoxesUp()
{
    std::vector<HWND> boxes;
    EnumThreadWindows(GetCurrentThreadId(), NoteErrorBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// Ticks in the box's own message loop, as a flush or a clipboard read would
// come: the first three fail as the box says, the fourth counts the boxes
// and presses OK on each.
int gTicks = 0;
// At file level, like the tick count, because a timer callback gets no pointer to data of the
// test. Set on the fourth tick and read once the box has closed.
std::size_t gBoxes = 0;
void CALLBACK FailAgain(HWND, UINT, UINT_PTR id, DWORD)
{
    // Each of these calls must return without a box. If they did open one, its own message loop
    // would carry the ticks on, and the fourth tick would count four boxes instead of one.
    if (++gTicks <= 3) {
        ShowErrorBox("the same failure");
        return;
    }
    // Stopped before anything else, so that the fourth tick is the last and the test finds gTicks
    // at 4.
    KillTimer(nullptr, id);
    const std::vector<HWND> up = ErrorBoxesUp();
    gBoxes = up.size();
    // Posted rather than sent: each box handles its OK in its own message loop, after this
    // callback has returned.
    for (HWND box : up)
        PostMessageW(box, WM_COMMAND, IDOK, 0);
}

} // namespace

TEST(ErrorBox, TheSameFailureWhileItsBoxIsUpOpensNoSecondOne)
{
    // Without a window the system chooses the timer's id itself, which is why FailAgain stops the
    // timer by the id it is handed. The ticks are dispatched by whatever loop runs on this thread,
    // here that of the box.
    SetTimer(nullptr, 0, 50, FailAgain);
    // Blocks in the box's loop until the fourth tick, some 200 ms later, has pressed OK. The
    // checks below therefore see the final counts.
    ShowErrorBox("the same failure");
    EXPECT_EQ(gTicks, 4);
    EXPECT_EQ(gBoxes, 1u);
    EXPECT_TRUE(ErrorBoxesUp().empty());
}

TEST(Text, ClipsAreUtf8OrWhollyAnsiAndMessagesMixBoth)
{
    EXPECT_EQ(MessageToWide("ファイル C:\\a.txt は開けません"),
        L"\x30D5\x30A1\x30A4\x30EB C:\\a.txt \x306F\x958B\x3051\x307E\x305B\x3093");
    // A byte that is no UTF-8 is taken from the ANSI code page, not dropped.
    std::wstring mixed = MessageToWide(std::string("ab\xE9") + "cd");
    // 0xE9 would open a three-byte UTF-8 sequence, but the c after it is no continuation byte, so
    // 0xE9 is converted alone and its neighbours stay as they are. The literal is in two parts
    // because c and d would otherwise be read as more hex digits of the escape.
    EXPECT_EQ(mixed, L"ab" + AnsiToWide("\xE9") + L"cd");

    // Unlike a message, a clip is not converted piece by piece: one byte that is no UTF-8 makes
    // all of it ANSI. In the second row the bytes E6 97 A5 would be valid UTF-8, yet the E9 before
    // them turns them into ANSI bytes too.
    struct Case {
        const char* name;
        std::string clip;
        // Says that the text was cut to fit a row, so a sequence left unfinished at its end is
        // dropped. E6 97 are the first two bytes of a three-byte sequence: cut, the row reads ab;
        // uncut, all four bytes are taken as ANSI.
        bool cut;
        std::wstring wide;
    } cases[] = {
        { "UTF-8", kUnicodeText, false, kUnicodeWide },
        { "ANSI as a whole", "caf\xE9 \xE6\x97\xA5", false, AnsiToWide("caf\xE9 \xE6\x97\xA5") },
        { "a cut sequence at the end of a row", "ab\xE6\x97", true, L"ab" },
        { "the same bytes, uncut, are ANSI", "ab\xE6\x97", false, AnsiToWide("ab\xE6\x97") },
        { "a surrogate encoded is no UTF-8", "\xED\xA0\x80", false, AnsiToWide("\xED\xA0\x80") },
        { "empty", "", false, L"" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipToWide(c.clip, c.cut), c.wide) << c.name;
    // On the way back the surrogate pair has to become one sequence of four bytes, F0 9F 98 80,
    // not two of three bytes each.
    EXPECT_EQ(WideToUtf8(kUnicodeWide), kUnicodeText);
}

// ---------------------------------------------------------------- format listener

TEST(ClipWatcher, HearsEveryChangeWhateverOtherViewersDo)
{
    // A viewer that swallows every notice stands in the old chain.
    DeafViewer deaf;
    int changes = 0;
    // Held by pointer so that the test can end the watcher midway and check that a later copy no
    // longer reaches the callback.
    auto watcher = std::make_unique<TWinClipWatcher>([&] { ++changes; });
    Pump(50);
    EXPECT_EQ(changes, 0); // nothing before the first change
    Peer owner;
    CopyText(owner.wnd, "one");
    // Waiting for each count before the next copy ties one call to one copy. With both copies made
    // at once, a change heard twice could hide one that was missed.
    ASSERT_TRUE(PumpUntil([&] { return changes == 1; }));
    CopyText(owner.wnd, "two");
    ASSERT_TRUE(PumpUntil([&] { return changes == 2; }));
    watcher.reset();
    CopyText(owner.wnd, "after");
    Pump(100);
    EXPECT_EQ(changes, 2);
}

TEST(ClipWatcher, AChangeMadeByItsOwnReadIsNoNewChange)
{
    Peer owner;
    int changes = 0;
    TWinClipWatcher watcher([&] {
        // As when Wine's bridge renders an X11 copy for our read.
        if (++changes == 1)
            CopyText(owner.wnd, "rendered");
    });
    // The copy of one leads to the first call, which itself copies another text. That inner change
    // must not lead to a second call, so the count has to stay at 1 through the 150 ms below, and
    // the copy of two must still be heard as call 2.
    CopyText(owner.wnd, "one");
    ASSERT_TRUE(PumpUntil([&] { return changes == 1; }));
    Pump(150);
    EXPECT_EQ(changes, 1);
    CopyText(owner.wnd, "two");
    ASSERT_TRUE(PumpUntil([&] { return changes == 2; }));
}

TEST_F(ErrorsCollected, AReadOfABusyClipboardIsRetriedUntilItIsFree)
{
    WinClipboardSystem system;
    std::vector<std::string> read;
    // While another thread holds the clipboard, AsText throws ClipboardBusy and nothing is added
    // to `read`. The watcher has to take this as a reason to call again later, not as an error to
    // report.
    TWinClipWatcher watcher([&] { read.push_back(system.AsText()); });
    Peer owner;
    CopyText(owner.wnd, kUnicodeText);
    {
        ClipboardHolder holder; // before the notice is handled
        Pump(200);
        EXPECT_TRUE(read.empty());
    }
    ASSERT_TRUE(PumpUntil([&] { return !read.empty(); }));
    // Time for a retry too many to show itself: after the first successful read the text must be
    // in `read` once, not twice.
    Pump(100);
    EXPECT_EQ(read, std::vector<std::string> { kUnicodeText });
    EXPECT_TRUE(errors.empty());
}

TEST_F(ErrorsCollected, ACallbackErrorIsReportedAndTheNextChangeIsHeard)
{
    bool fail = true;
    int calls = 0;
    // An Error other than a busy clipboard goes to the reporter and must not break the watcher:
    // the second copy still has to arrive as call 2.
    TWinClipWatcher watcher([&] {
        ++calls;
        if (fail)
            throw Error("boom");
    });
    Peer owner;
    CopyText(owner.wnd, "x");
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    ASSERT_EQ(errors, std::vector<std::string> { "boom" });
    fail = false;
    CopyText(owner.wnd, "y");
    ASSERT_TRUE(PumpUntil([&] { return calls == 2; }));
    EXPECT_EQ(errors.size(), 1u);
}

// ---------------------------------------------------------------- paste server

// A paste session over the Win32 clipboard with the given render callback,
// which stands for the transport while it plays.
struct PlayingSession {
    explicit PlayingSession(TRenderProc render)
        : session(system.CreatePasteSession({ std::move(render), [] { return std::optional<std::string>("x"); } }))
    {
    }
    bool Owns() { return system.HoldsOwnOffer(); }
    // Must stay above `session`, which is made from it. Members are destroyed in reverse order, so
    // the session goes while the clipboard system still exists.
    WinClipboardSystem system;
    std::unique_ptr<TPasteSession> session;
};

TEST(PasteWatcher, EachPasteRendersOnceWhateverItAsksForAndTheOfferComesBack)
{
    Peer reader;
    std::vector<std::string> clips { kUnicodeText, "second" };
    int renders = 0;
    // Gives the two texts in turn, index 0 and then 1, and counts the calls. `renders` therefore
    // tells how far a real transport would have moved on.
    PlayingSession server([&]() -> std::optional<std::string> { return clips[renders++ % 2]; });
    EXPECT_FALSE(server.Owns()); // construction leaves the clipboard alone

    server.session->OfferText();
    EXPECT_TRUE(server.Owns());
    // Both formats are announced before any text exists: the render count below is 1 only after a
    // paste has asked for the data.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // One paste asking for both formats: one render, the same text in each.
    UnicodePaste first = PasteUnicode(reader.wnd, true);
    EXPECT_EQ(first.unicode, kUnicodeWide);
    EXPECT_EQ(first.ansi, WideToAnsi(kUnicodeWide));
    EXPECT_EQ(renders, 1);
    // Before the new offer a paste gets the same text again, without a render.
    EXPECT_EQ(PasteUnicode(reader.wnd).unicode, kUnicodeWide);
    EXPECT_EQ(renders, 1);

    DWORD start = GetTickCount();
    // The condition looks for the new offer by pasting. Until that offer is out, a paste gives the
    // first text again and costs no render, so the wait goes on. The first paste of the new offer
    // gives second and brings `renders` to 2.
    ASSERT_TRUE(PumpUntil([&] {
        return renders == 1 && server.Owns() && [&] {
            // A fresh offer: nothing rendered yet.
            return PasteText(reader.wnd) == std::optional<std::string>("second");
        }();
    }));
    // The 20 ms allow for the coarse steps of GetTickCount and for the first paste, which came
    // shortly before `start` was taken.
    EXPECT_GE(GetTickCount() - start, TPasteSession::kReofferDelayMs - 20);
    EXPECT_EQ(renders, 2);
}

TEST(PasteWatcher, EveryOfferTellsHistoryCloudAndViewersToKeepAway)
{
    PlayingSession server([]() -> std::optional<std::string> { return std::string("x"); });
    server.session->OfferText();
    // The value is checked as well as the presence: for the history and cloud formats it is the
    // DWORD 0 that refuses, and a 1 would permit.
    for (UINT f :
        { ExcludeFromMonitorFormat(), CanIncludeInHistoryFormat(), CanUploadToCloudFormat(), ViewerIgnoreFormat() }) {
        EXPECT_TRUE(IsClipboardFormatAvailable(f)) << f;
        EXPECT_EQ(ClipboardDword(f), std::optional<DWORD>(0)) << f;
    }
}

TEST(PasteWatcher, ServesEveryTextItHasAndNothingWhenItHasNothing)
{
    Peer reader;
    std::optional<std::string> next;
    // Holds `next` by reference, so one session serves a different clip for each row of the table.
    PlayingSession server([&] { return next; });
    struct Case {
        const char* name;
        std::optional<std::string> clip;
        std::optional<std::wstring> pasted;
    } cases[] = {
        { "text with CR LF", kUnicodeText + "\r\n", kUnicodeWide + L"\r\n" },
        { "an entry of an ANSI file", std::string("caf\xE9"), AnsiToWide("caf\xE9") },
        { "an empty text", std::string(), std::wstring() },
        { "nothing", std::nullopt, std::nullopt },
    };
    // The last two rows keep an empty text and no text apart: the first is pasted as an empty
    // string, the second leaves the format without data, so that the paste gets nullopt.
    for (const Case& c : cases) {
        next = c.clip;
        // A new offer for each row drops the text rendered for the row before. Without it, a paste
        // that came before the delayed re-offer would get that earlier text again.
        server.session->OfferText();
        EXPECT_EQ(PasteUnicode(reader.wnd).unicode, c.pasted) << c.name;
    }
}

TEST(PasteWatcher, AnOfferWaitsForABusyClipboard)
{
    PlayingSession server([]() -> std::optional<std::string> { return std::string("x"); });
    {
        ClipboardHolder holder;
        // Returns without an error although the clipboard is held, and leaves the offer to be
        // tried again from the message loop. That is why the test has to pump after the release
        // before it can find the session as owner.
        server.session->OfferText();
        Pump(100);
        EXPECT_FALSE(server.Owns());
    }
    EXPECT_TRUE(PumpUntil([&] { return server.Owns(); }));
}

// A program that holds the clipboard open past the re-offer (longer than the
// old 2 s of retries) must not leave the next pastes with the same entry.
TEST(PasteWatcher, AReofferTheClipboardRefusesIsTriedUntilItIsTaken)
{
    Peer reader;
    int renders = 0;
    // Numbers the texts, so that what a paste gets tells which render it came from.
    PlayingSession server([&]() -> std::optional<std::string> { return std::to_string(++renders); });
    server.session->OfferText();
    EXPECT_EQ(PasteText(reader.wnd), std::optional<std::string>("1"));
    {
        ClipboardHolder holder;
        // The re-offer falls due about 100 ms after the paste above, so it is refused for most of
        // this hold. The count stays at 1, since trying to offer must not render: that is left to
        // a paste.
        Pump(2500);
        EXPECT_EQ(renders, 1);
    }
    ASSERT_TRUE(PumpUntil([&] { return server.Owns() && PasteText(reader.wnd) == std::optional<std::string>("2"); }));
    EXPECT_EQ(renders, 2);
}

TEST(PasteWatcher, StopCancelsTheReofferAndTheRetries)
{
    Peer reader;
    PlayingSession server([]() -> std::optional<std::string> { return std::string("x"); });
    server.session->OfferText();
    EXPECT_EQ(PasteText(reader.wnd), std::optional<std::string>("x"));
    server.session->Stop(); // within the 100 ms before the re-offer
    // Well beyond the 100 ms of the re-offer delay, so a timer that outlived Stop would show here.
    Pump(250);
    // The paste's offer is withdrawn once its paste could have finished, and
    // nothing is offered again.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));

    Peer other;
    {
        ClipboardHolder holder;
        server.session->OfferText(); // refused while held
        Pump(60);
        // Stop also has to end the retries of an offer that did not get through. A retry left
        // running would replace the text copied below as soon as the clipboard is free.
        server.session->Stop();
    }
    CopyText(other.wnd, "theirs");
    Pump(250);
    EXPECT_FALSE(server.Owns()); // no retry took the clipboard back
}

TEST_F(ErrorsCollected, ACallbackErrorEndsTheCycleAndIsShownAfterThePasteIsAnswered)
{
    std::vector<bool> insideSentMessage;
    // Takes the place of the fixture's reporter to note when the error comes, too. InSendMessage
    // is true while a message sent by another thread is being handled. A box shown at that moment
    // would keep the pasting program waiting until somebody closed it.
    SetErrorReporter([&](const std::string& m) {
        errors.push_back(m);
        insideSentMessage.push_back(InSendMessage() != 0);
    });
    PlayingSession server([]() -> std::optional<std::string> { throw Error("boom"); });
    server.session->OfferText();
    // Another thread pastes: its render request is a message sent to us.
    std::optional<std::string> pasted = "not yet";
    // The paste runs on a second thread because a request from the same thread would not count for
    // InSendMessage. That thread waits in GetClipboardData until this one answers, so the test
    // must pump before it joins.
    std::thread paster([&] {
        Peer reader;
        pasted = PasteText(reader.wnd);
    });
    ASSERT_TRUE(PumpUntil([&] { return !errors.empty(); }));
    // Joining runs no message loop, so it may come only after the paste has been answered, which
    // the reported error shows. It must also come before `pasted` is read, as the other thread
    // writes it.
    paster.join();
    EXPECT_EQ(pasted, std::nullopt);
    EXPECT_EQ(errors, std::vector<std::string> { "boom" });
    EXPECT_EQ(insideSentMessage, std::vector<bool> { false });
    // The sequence number rises with each change of the clipboard, so it would betray even an
    // offer that was withdrawn again within the 250 ms.
    DWORD sequence = GetClipboardSequenceNumber();
    Pump(250);
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence); // no new offer
}

// ---------------------------------------------------------------- clipboard reads

TEST(ClipboardReads, TextOwnOfferAndExclusionMarks)
{
    WinClipboardSystem system;
    Peer other;
    CopyText(other.wnd, kUnicodeText);
    EXPECT_TRUE(system.HasText());
    EXPECT_EQ(system.AsText(), kUnicodeText);
    // A program that places CF_TEXT only: the system's Unicode text of it.
    CopyText(other.wnd, "plain", {}, 0, CF_TEXT);
    EXPECT_EQ(system.AsText(), "plain");
    EXPECT_FALSE(system.HoldsOwnOffer());
    EXPECT_FALSE(system.MarkedExcluded());

    auto server = system.CreatePasteSession({ [] { return std::optional<std::string>("served"); }, nullptr });
    server->OfferText();
    EXPECT_TRUE(system.HoldsOwnOffer());
    // The copy empties the clipboard and so takes its ownership. The session object is still
    // alive, but the content is no longer its offer, and that is what HoldsOwnOffer has to go by.
    CopyText(other.wnd, "taken back");
    EXPECT_FALSE(system.HoldsOwnOffer());

    struct Case {
        const char* name;
        UINT format;
        // The DWORD stored under the format. For the history mark it decides: 0 excludes the copy
        // and 1 does not. A refusal of the cloud alone does not exclude it either.
        DWORD value;
        bool excluded;
    } cases[] = {
        { "exclude from monitor", ExcludeFromMonitorFormat(), 0, true },
        { "viewer ignore", ViewerIgnoreFormat(), 0, true },
        { "history not allowed", CanIncludeInHistoryFormat(), 0, true },
        { "history allowed", CanIncludeInHistoryFormat(), 1, false },
        { "cloud not allowed only", CanUploadToCloudFormat(), 0, false },
    };
    for (const Case& c : cases) {
        CopyText(other.wnd, "secret", { c.format }, c.value);
        EXPECT_EQ(system.MarkedExcluded(), c.excluded) << c.name;
    }
}

TEST(ClipboardReads, AClipboardHeldOpenElsewhereIsBusyForTextAndMarks)
{
    WinClipboardSystem system;
    Peer other;
    CopyText(other.wnd, "secret", { CanIncludeInHistoryFormat() }, 0);
    ClipboardHolder holder;
    // Busy is an exception and not an empty text, so that a caller can tell it from a clipboard
    // without text and read again later, as the watcher's retry does.
    EXPECT_THROW(system.AsText(), ClipboardBusy);
    // A mark that cannot be read must not let the secret through.
    EXPECT_THROW(system.MarkedExcluded(), ClipboardBusy);
}

// ---------------------------------------------------------------- hot keys

TEST(HotKeys, RegisterRefuseAndDeliver)
{
    WinHotKeySystem keys;
    std::vector<int> pressed;
    keys.Attach([&](int id) { pressed.push_back(id); });
    const std::uint32_t ctrlShift = MOD_CONTROL | MOD_SHIFT;
    EXPECT_TRUE(keys.Register(200, ctrlShift, VK_F11));
    // A combination already held is refused, from this or another registry.
    EXPECT_FALSE(keys.Register(201, ctrlShift, VK_F11));
    WinHotKeySystem other;
    EXPECT_FALSE(other.Register(300, ctrlShift, VK_F11));
    // A refusal concerns one combination only: the same registry still gets the free F12.
    EXPECT_TRUE(other.Register(301, ctrlShift, VK_F12));

    // Stands in for a key press: the system posts this same message, with the id of the hot key in
    // wParam.
    PostMessageW(keys.Handle(), WM_HOTKEY, 200, 0);
    Pump(30);
    EXPECT_EQ(pressed, std::vector<int> { 200 });

    keys.Unregister(200);
    // Succeeds only if Unregister has really given the combination back to the system, and not
    // just dropped it from a list of its own.
    EXPECT_TRUE(other.Register(302, ctrlShift, VK_F11));
    keys.Detach();
    // The window outlives Detach and still receives the message, but no callback may run, so
    // `pressed` keeps its single entry.
    PostMessageW(keys.Handle(), WM_HOTKEY, 200, 0);
    Pump(30);
    EXPECT_EQ(pressed.size(), 1u);
    // Hot keys are shared by the whole session, so both are given back before later tests run.
    other.Unregister(301);
    other.Unregister(302);
}

// ---------------------------------------------------------------- key names

TEST(KeyNames, KeysOutsideTheTableAreNamedByTheKeyboardLayout)
{
    WinKeyNames names;
    std::string caps = names.Name(VK_CAPITAL);
    // Only checked for being there, since the name itself depends on the keyboard layout.
    EXPECT_FALSE(caps.empty());
    EXPECT_EQ(names.Name(0), ""); // no scan code
    EXPECT_EQ(names.Name(0xFF), ""); // no key
    // The names make round trips through the text form.
    for (std::uint8_t code : { VK_CAPITAL, VK_SCROLL, VK_OEM_1, VK_OEM_COMMA }) {
        std::string text = ShortCutToText(static_cast<TShortCut>(scCtrl | code), names);
        ASSERT_FALSE(text.empty()) << int(code);
        // rfind from position 0 can match only at the very start, so this is a test for the
        // prefix.
        EXPECT_EQ(text.rfind("Ctrl+", 0), 0u) << text;
        TShortCut back = TextToShortCut(text, names);
        // Compares the texts rather than the codes, which leaves room for a layout that gives two
        // codes the same name.
        EXPECT_EQ(ShortCutToText(back, names), text);
    }
}

// ---------------------------------------------------------------- hot key control and bounds

TEST(StoredControls, HotKeyControlValuesMapToShortCuts)
{
    HWND box = CreateWindowExW(0, HOTKEY_CLASSW, L"", WS_POPUP, 0, 0, 137, 18, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    SendMessageW(box, HKM_SETRULES, 0xCB, MAKELPARAM(HOTKEYF_CONTROL, 0));
    StoredHotKey stored("hkRecord", box);
    // The two sides pack the same keys differently. A TShortCut has the key in its low byte and
    // adds 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt; the control has its own flags in
    // the high byte of a word. Ctrl+Shift+A is 0x4000 + 0x2000 + 0x41 = 0x6041 on one side and
    // 0x0341 on the other.
    struct Case {
        TShortCut value;
        WORD control;
    } cases[] = {
        { 0x4070, MAKEWORD(VK_F1, HOTKEYF_CONTROL) },
        { 0x6041, MAKEWORD('A', HOTKEYF_SHIFT | HOTKEYF_CONTROL) },
        { 0xA041, MAKEWORD('A', HOTKEYF_SHIFT | HOTKEYF_ALT) },
        { 0x0074, MAKEWORD(VK_F5, 0) }, // a program's value stays as given, rules or not
        { 0, 0 },
    };
    for (const Case& c : cases) {
        stored.SetValue(c.value);
        // The control's answer is in the low word. Reading it directly as well as through Value()
        // catches a wrong mapping that the way back would cancel out.
        EXPECT_EQ(LOWORD(SendMessageW(box, HKM_GETHOTKEY, 0, 0)), c.control) << c.value;
        EXPECT_EQ(stored.Value(), c.value);
    }
    // The extended-key flag is not kept.
    SendMessageW(box, HKM_SETHOTKEY, MAKEWORD(VK_INSERT, HOTKEYF_CONTROL | HOTKEYF_EXT), 0);
    // 0x4000 for Ctrl plus 0x2D, the code of Insert; the control's flag has no counterpart in a
    // TShortCut.
    EXPECT_EQ(stored.Value(), 0x402D);
    DestroyWindow(box);
}

TEST(StoredControls, WindowBoundsAreOuterAndEachSetterIsOneChange)
{
    HWND wnd = CreateWindowExW(
        0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 419, 225, 208, 200, nullptr, nullptr, nullptr, nullptr);
    StoredWindow stored("MainForm", wnd);
    EXPECT_EQ(stored.Left(), 419);
    EXPECT_EQ(stored.Top(), 225);
    EXPECT_EQ(stored.Width(), 208);
    EXPECT_EQ(stored.Height(), 200);
    // Each setter changes one bound and has to keep the other three. The rectangle read at the end
    // shows that none of the four calls undid another.
    stored.SetTop(-40);
    stored.SetLeft(3000); // applied unchanged, off the screen or not
    stored.SetWidth(300);
    stored.SetHeight(250);
    RECT r;
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.left, 3000);
    EXPECT_EQ(r.top, -40);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 250);
    DestroyWindow(wnd);
}

// ---------------------------------------------------------------- painting

TEST(Painting, RowsAreComposedOffScreenWithTheirBackground)
{
    UniqueFont font = CreateDesignFont(kDesignDpi);
    TRowBuffer buffer(font.get(), GetSystemMetrics(SM_CXSCREEN), kRowHeight);
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    // Made to match the screen and not `target`: a new memory DC holds a monochrome bitmap, and a
    // bitmap made to match that could not show the row colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 40);
    ReleaseDC(nullptr, screen);
    // Kept so that it can be put back at the end, since a bitmap must not be deleted while a DC
    // has it selected.
    HGDIOBJ old = SelectObject(target, bitmap);
    // The right and bottom edges do not belong to a rectangle: row 0 covers y 0 to 17 and row 1
    // covers y 18 to 35. The pixels checked at y 17 and y 18 thus lie on either side of the border
    // between the rows.
    RECT row0 { 0, 0, 300, 18 }, row1 { 0, 18, 300, 36 };
    buffer.DrawRow(target, row0, L"0001(    3bytes):abc", false);
    buffer.DrawRow(target, row1, L"0002(    3bytes):def", true);
    EXPECT_EQ(GetPixel(target, 299, 0), kRowBackground);
    EXPECT_EQ(GetPixel(target, 2, 17), kRowBackground);
    EXPECT_EQ(GetPixel(target, 299, 18), kRowSelected);
    // Text was written into the row, starting 5 pixels from its left edge.
    int inked = 0;
    // Scans the left part of the unselected row. A pixel of another colour than the background
    // counts as ink, whatever shapes the font has.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 160; ++x)
            if (GetPixel(target, x, y) != kRowBackground) {
                ++inked;
                EXPECT_GE(x, 5);
            }
    // Without this a row with no text at all would pass, as the check on the left margin would
    // have nothing to look at.
    EXPECT_GT(inked, 20);
    SelectObject(target, old);
    DeleteObject(bitmap);
    DeleteDC(target);
}

TEST(Painting, GlyphsHaveADarkerLowerAndRightEdge)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 15, 15);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // For each glyph, one pixel inside its face and one on its lower or right rim, given from the
    // corner where it is drawn.
    struct Case {
        Glyph glyph;
        POINT body, edge;
    } cases[] = {
        { Glyph::Record, { 7, 7 }, { 12, 12 } },
        { Glyph::Stop, { 7, 7 }, { 12, 7 } },
        { Glyph::Play, { 5, 7 }, { 3, 13 } },
        { Glyph::Ok, { 5, 10 }, { 5, 11 } },
    };
    for (const Case& c : cases) {
        RECT all { 0, 0, 15, 15 };
        // White again before each glyph, so that no pixel of the one before can pass for this
        // one's, and an untouched corner can be recognised.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawGlyph(dc, c.glyph, 0, 0);
        EXPECT_EQ(GetPixel(dc, c.body.x, c.body.y), GlyphBody(c.glyph));
        EXPECT_EQ(GetPixel(dc, c.edge.x, c.edge.y), GlyphShade(c.glyph));
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255)); // background untouched
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// ---------------------------------------------------------------- main window

namespace {

std::wstring MenuString(HMENU menu, UINT position)
{
    // Zeroed, so that an item without text gives an empty string; the separators are compared as
    // such. Items are taken by position because separators and popups have no command id to ask
    // for.
    wchar_t text[128] = {};
    GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
    return text;
}

} // namespace

TEST(MainWindow, MenuWithShortcutTextsAndAccessKeys)
{
    WinClipboardSystem clipboard;
    TMainWindow window(clipboard);
    window.Create();
    HMENU bar = window.Menu();
    // One list for each popup, in order. The tab parts the label from the shortcut shown at the
    // right, & marks the access key, and an empty entry stands for a separator.
    const std::vector<std::vector<std::wstring>> expected = {
        { L"&OPEN\tCtrl+O", L"&SAVE\tCtrl+S", L"&EXIT" },
        { L"&RECORD\tCtrl+Ins", L"&PLAY\tAlt+BkSp", L"&STOP\tCtrl+Del", L"", L"&FIRST", L"&LAST", L"&CLEAR", L"",
            L"&WITH CRLF", L"", L"R&EVERSE", L"&TAKE", L"&ONCE", L"", L"SPL&IT" },
        { L"&CONF\tShift+F1", L"&INFO\tShift+F2", L"&FLDR\tShift+F3" },
    };
    const std::wstring bars[] = { L"&FILE", L"&CLIP", L"&MISC" };
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MenuString(bar, i), bars[i]);
        HMENU popup = GetSubMenu(bar, i);
        // Has to hold before the items are compared one by one, as an item too few or too many
        // would set the two lists against each other at the wrong places.
        ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(expected[i].size()));
        for (std::size_t k = 0; k < expected[i].size(); ++k)
            EXPECT_EQ(MenuString(popup, static_cast<UINT>(k)), expected[i][k]);
    }
    // WITH CRLF: a radio item, marked at start.
    MENUITEMINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    // With FALSE the item is looked up by its command id, and that search goes down into the
    // popups of the bar.
    GetMenuItemInfoW(bar, idCRLF, FALSE, &info);
    EXPECT_TRUE(info.fType & MFT_RADIOCHECK);
    EXPECT_TRUE(info.fState & MFS_CHECKED);
    window.Destroy();
}

TEST(MainWindow, TheListIsVirtualAndAnswersForItsRows)
{
    WinClipboardSystem clipboard;
    TMainWindow window(clipboard);
    window.Create();
    HWND list = window.List();
    LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
    // With LBS_NODATA the control knows how many rows there are but stores none of them, so the
    // texts asked for below have to come from the program. The style requires LBS_OWNERDRAWFIXED.
    EXPECT_EQ(style & (LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_NOTIFY), LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_NOTIFY);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), kRowHeight);
    EXPECT_EQ(window.StatusText(), "NOW STOPPING...");
    EXPECT_EQ(window.StatusColor(), RGB(128, 128, 128));

    window.Form().AddClip("first");
    window.Form().AddClip(kUnicodeText);
    // Row 2 is the one the other thread asks for below. Its 20000 characters against a buffer of
    // four make sure that a wrongly given answer cannot go unnoticed.
    window.Form().AddClip(std::string(20000, 'x'));
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    // Our own callers asking for a row's text get the bare entry.
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 1, 0), static_cast<LRESULT>(kUnicodeWide.size()));
    // LB_GETTEXT is not told the size of the buffer, so the caller must bring enough room: here 12
    // wchar_t and the terminator, out of 64.
    wchar_t text[64] = {};
    SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::wstring(text), kUnicodeWide);
    // Another thread (or program) gets no answer and nothing is written: its
    // buffer is sized for a list without strings.
    std::vector<LRESULT> answers;
    wchar_t small[4] = { L'k', L'e', L'e', L'p' };
    // A message from another thread is handled only while this one pumps. Joining first would
    // leave both threads waiting for each other, so the test pumps until the two answers are in.
    std::thread other([&] {
        answers.push_back(SendMessageW(list, LB_GETTEXTLEN, 2, 0));
        answers.push_back(SendMessageW(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(small)));
    });
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 2; }));
    other.join();
    EXPECT_EQ(answers, (std::vector<LRESULT> { LB_ERR, LB_ERR }));
    EXPECT_EQ(std::wstring(small, 4), L"keep");

    // Menu items and tool buttons run the core's commands.
    struct Case {
        int id;
        LPARAM button; // a tool button's click, or a menu item's
        TClipState state;
        int row;
    } cases[] = {
        { idSP2, 1, csStopped, 2 },
        { idSP4, 1, csRecording, 2 },
        { idSP5, 1, csStopped, 2 },
        { idFirst, 0, csStopped, 0 },
        { idRecord, 0, csRecording, 0 },
        { idStop, 0, csStopped, 0 },
        { idLast, 0, csStopped, 2 },
    };
    // The rows build on each other. Recording from the tool button keeps row 2, idFirst goes to
    // row 0, a second recording and its stop stay there, and idLast returns to row 2, the last of
    // the three.
    for (const Case& c : cases) {
        // BN_CLICKED is 0, so a button's click and a menu choice have the same wParam. Only lParam
        // tells them apart: the button's window, or 0 for a menu.
        LPARAM from = c.button ? reinterpret_cast<LPARAM>(GetDlgItem(window.Handle(), c.id)) : 0;
        SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(c.id, c.button ? BN_CLICKED : 0), from);
        EXPECT_EQ(window.Form().State(), c.state) << c.id;
        EXPECT_EQ(window.ItemIndex(), c.row) << c.id;
    }
    window.Form().StartRecording();
    EXPECT_EQ(window.StatusText(), "NOW RECORDING...");
    EXPECT_EQ(window.StatusColor(), RGB(255, 0, 0));
    // With the rows gone there is no selection either, which is reported as index -1.
    window.Form().mnuClearClick();
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(window.ItemIndex(), -1);
    window.Destroy();
}

TEST(MainWindow, PlayOptionsAreCheckItemsAndALaterStartsWordsReachThem)
{
    WinClipboardSystem clipboard;
    TMainWindow window(clipboard);
    window.Create();
    HMENU bar = window.Menu();
    auto checked = [&](int id) { return (GetMenuState(bar, static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0; };
    MENUITEMINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(bar, idTake, FALSE, &info);
    EXPECT_FALSE(info.fType & MFT_RADIOCHECK); // a check mark, not a bullet
    EXPECT_FALSE(checked(idReverse) || checked(idTake) || checked(idOnce));
    SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(idTake, 0), 0);
    EXPECT_TRUE(checked(idTake));
    EXPECT_TRUE(window.Form().Play().take);
    // The count of entries left and the option in brackets appear now that an option is on;
    // without one, the status is just NOW STOPPING... with nothing after it.
    EXPECT_EQ(window.StatusText(), "NOW STOPPING... 0 LEFT [TAKE]");

    // A later start's words, as the second exe sends them.
    struct Case {
        Command command;
        // The state of all three items after the command, so that a command which also changed
        // another option would show. TAKE is already on when the table starts, from the menu click
        // above.
        bool reverse, take, once;
    } cases[] = {
        { Command::ReverseOn, true, true, false },
        { Command::TakeOff, true, false, false },
        { Command::Once, true, false, true },
        { Command::ReverseOff, false, false, true },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SendProgramCommand(window.Handle(), c.command)) << CommandWord(c.command);
        EXPECT_EQ(checked(idReverse), c.reverse) << CommandWord(c.command);
        EXPECT_EQ(checked(idTake), c.take) << CommandWord(c.command);
        EXPECT_EQ(checked(idOnce), c.once) << CommandWord(c.command);
    }
    // Anything else in a WM_COPYDATA is no command.
    const char bogus[] = "reverse sideways";
    // Two messages to be refused: one whose words are no command, and one with a different dwData.
    // The length is one less than sizeof, which also counts the terminating NUL.
    COPYDATASTRUCT other { 0x6D6F7275, sizeof bogus - 1, const_cast<char*>(bogus) };
    EXPECT_EQ(SendMessageW(window.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other)), FALSE);
    COPYDATASTRUCT foreign { 1, 5, const_cast<char*>("split") };
    EXPECT_EQ(SendMessageW(window.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&foreign)), FALSE);
    const std::wstring line = L"morunata.exe take on";
    // The program's own name comes first and is no part of the command. The words after it must
    // fit as a whole: take on is a command, take maybe is not.
    EXPECT_EQ(ProgramCommandOf(line.c_str()), Command::TakeOn);
    EXPECT_EQ(ProgramCommandOf(L"morunata.exe"), std::nullopt);
    EXPECT_EQ(ProgramCommandOf(L"morunata.exe show"), std::nullopt);
    EXPECT_EQ(ProgramCommandOf(L"morunata.exe take maybe"), std::nullopt);

    // SPLIT from the menu; TAKE ends play from the message loop after the paste.
    window.Form().AddClip("a\tb");
    SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(idSplit, 0), 0);
    // The tab divides the clip into a and b, which stand in the list as two rows in place of the
    // one.
    EXPECT_EQ(SendMessageW(window.List(), LB_GETCOUNT, 0, 0), 2);
    // The table above ended with ONCE on and TAKE off, so both are turned round here; TAKE must be
    // the only option on for the play that follows.
    SendProgramCommand(window.Handle(), Command::OnceOff);
    SendProgramCommand(window.Handle(), Command::TakeOn);
    window.Form().StartPlaying();
    // Each call stands for one paste and takes the next row. The CR LF after it comes from WITH
    // CRLF, which is on from the start.
    EXPECT_EQ(*window.Form().RenderClip(), "a\r\n");
    EXPECT_EQ(*window.Form().RenderClip(), "b\r\n");
    // Play has stopped as soon as the last row is rendered, but the status line is brought up to
    // date from the message loop, so it has to be waited for.
    EXPECT_EQ(window.Form().State(), csStopped);
    EXPECT_TRUE(PumpUntil([&] { return window.StatusText() == "NOW STOPPING... 0 LEFT [TAKE]"; }));
    EXPECT_EQ(SendMessageW(window.List(), LB_GETCOUNT, 0, 0), 0);
    window.Destroy();
}

// ---------------------------------------------------------------- one program per folder

TEST(OneProgram, OneFolderOneProgramAndASecondStartFindsTheFirstWindow)
{
    // The folder's name as the file system compares it.
    EXPECT_EQ(TOneProgram::MutexName("C:\\Prog\\\xE6\x97\xA5\\"), TOneProgram::MutexName("c:\\PROG\\\xE6\x97\xA5"));
    EXPECT_NE(TOneProgram::MutexName("C:\\a\\"), TOneProgram::MutexName("C:\\b\\"));

    const std::string folder = "C:\\morunata-test-\xE8\xA1\xA8\xE7\xA4\xBA\\";
    auto first = std::make_unique<TOneProgram>(folder);
    EXPECT_TRUE(first->First());
    // This object lives only to the end of the statement. While `first` exists, any further one
    // for the same folder comes second, and its end must not free the folder.
    EXPECT_FALSE(TOneProgram(folder).First());
    EXPECT_TRUE(TOneProgram("C:\\another folder\\").First());

    WinClipboardSystem clipboard;
    TMainWindow window(clipboard);
    window.Create();
    // Ties the window to the folder. A second start from that folder finds it by this mark, while
    // a start from another folder finds no window and gets false.
    first->MarkWindow(window.Handle());
    EXPECT_TRUE(TOneProgram(folder).RaiseFirst(2000));
    EXPECT_TRUE(IsWindowVisible(window.Handle()));
    EXPECT_FALSE(TOneProgram("C:\\another folder\\").RaiseFirst(100));
    window.Destroy();

    first.reset();
    EXPECT_TRUE(TOneProgram(folder).First()); // the first one has gone
}

// ---------------------------------------------------------------- about box

TEST(InfoBox, TheDefaultHomePageIsTheReadmeBesideTheExe)
{
    ASSERT_EQ(InfoHomePage(), "README.md"); // the Windows build's default
    // The name is added without a separator, so ExeFolder() has to end in one.
    EXPECT_EQ(HomePageLink(), ExeFolder() + "README.md");
    std::string shown = HomePageShown();
    EXPECT_EQ(shown.rfind("file:///", 0), 0u) << shown;
    EXPECT_EQ(shown.find('\\'), std::string::npos) << shown;
    // Ten characters: the nine of README.md and the slash before them, which shows that the name
    // was not run together with the folder's.
    EXPECT_EQ(shown.substr(shown.size() - 10), "/README.md");
}

TEST(MainWindow, ADpiChangeScalesTheLayoutTheFontAndTheRows)
{
    WinClipboardSystem clipboard;
    TMainWindow window(clipboard);
    window.Create();
    // The two corners of the rectangle are turned from screen into client coordinates, so the
    // result depends neither on where the window stands nor on the height of its title bar and
    // menu.
    auto listTop = [&] {
        RECT r;
        GetWindowRect(window.List(), &r);
        MapWindowPoints(nullptr, window.Handle(), reinterpret_cast<POINT*>(&r), 2);
        return r.top;
    };
    auto fontHeight = [&] {
        LOGFONTW font {};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window.List(), WM_GETFONT, 0, 0)), sizeof font, &font);
        return font.lfHeight;
    };
    // The DPI is asked for and not assumed, so the expected sizes hold on a desktop with any
    // scaling.
    UINT dpi = WindowDpi(window.Handle());
    EXPECT_EQ(listTop(), Scaled(35, dpi));
    EXPECT_EQ(SendMessageW(window.List(), LB_GETITEMHEIGHT, 0, 0), Scaled(kRowHeight, dpi));
    // A negative lfHeight gives the height of the characters themselves, without the leading above
    // them, hence the minus sign.
    EXPECT_EQ(fontHeight(), -Scaled(13, dpi));

    // Moved to a monitor of twice the DPI: the size the system proposes.
    RECT suggested { 100, 100, 100 + 416, 100 + 400 };
    // The two halves of wParam are the new DPI across and down, and lParam points to the outer
    // rectangle to take over, here 516 - 100 = 416 wide. The message is sent, so `suggested` is
    // still alive while it is handled.
    SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi), reinterpret_cast<LPARAM>(&suggested));
    RECT outer;
    GetWindowRect(window.Handle(), &outer);
    EXPECT_EQ(outer.right - outer.left, 416);
    EXPECT_EQ(listTop(), Scaled(35, 2 * dpi));
    EXPECT_EQ(SendMessageW(window.List(), LB_GETITEMHEIGHT, 0, 0), Scaled(kRowHeight, 2 * dpi));
    EXPECT_EQ(fontHeight(), -Scaled(13, 2 * dpi));
    RECT button;
    GetWindowRect(GetDlgItem(window.Handle(), idSP1), &button);
    EXPECT_EQ(button.right - button.left, Scaled(25, 2 * dpi));
    window.Destroy();
}

TEST(ConfDialog, ADpiChangeScalesEveryControl)
{
    WinHotKeySystem hotKeys;
    TConfDialog conf(nullptr, hotKeys, { [] {}, [] {}, [] {} });
    conf.Create();
    // Client coordinates again, so that the dialog's own move to the proposed rectangle does not
    // enter into the comparison.
    auto bounds = [&](HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, conf.Handle(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    HWND box = conf.HotKeyBox(rowPlay);
    // Measured before the change, so that the test needs none of the layout's numbers: it is
    // enough that place and width double with the DPI.
    RECT before = bounds(box);
    UINT dpi = WindowDpi(conf.Handle());
    RECT suggested { 0, 0, 600, 900 };
    SendMessageW(conf.Handle(), WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi), reinterpret_cast<LPARAM>(&suggested));
    // The expected bounds come from `before` alone. The controls have to follow the new DPI, not
    // the size of the proposed rectangle.
    RECT after = bounds(box);
    EXPECT_EQ(after.left, 2 * before.left);
    EXPECT_EQ(after.top, 2 * before.top);
    EXPECT_EQ(after.right - after.left, 2 * (before.right - before.left));
    LOGFONTW font {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -Scaled(13, 2 * dpi));
    conf.Destroy();
}
