// The Win32 adapters against the real Win32 API (run under Wine): utility
// windows, the clipboard viewer chain, delayed rendering, clipboard reads,
// hot keys, key names, the hot key control and the row painting.
#include "app/error.h"
#include "clip_rows.h"
#include "error_box.h"
#include "main_window.h"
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
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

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
void CopyText(HWND owner, const std::string& text, const std::vector<UINT>& markers = {}, DWORD markerValue = 0)
{
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    ASSERT_TRUE(PlaceText(text));
    for (UINT f : markers) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
        *static_cast<DWORD*>(GlobalLock(h)) = markerValue;
        GlobalUnlock(h);
        SetClipboardData(f, h);
    }
    CloseClipboard();
}

// What another program's paste gets: the CF_TEXT bytes, or nothing.
std::optional<std::string> PasteText(HWND reader)
{
    if (!OpenClipboard(reader))
        return std::nullopt;
    std::optional<std::string> text;
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        auto* p = static_cast<const char*>(GlobalLock(h));
        text = std::string(p, strnlen(p, GlobalSize(h)));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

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

// A plain window of the test: a viewer that logs the chain messages it gets.
struct Peer {
    HWND wnd = nullptr;
    HWND next = nullptr;
    bool joined = false;
    int draws = 0;
    std::vector<std::pair<WPARAM, LPARAM>> changes;

    Peer()
    {
        wnd = AllocateHWnd([this](TMessage& m) {
            if (m.Msg == WM_DRAWCLIPBOARD) {
                ++draws;
                if (next)
                    SendMessageW(next, m.Msg, m.WParam, m.LParam);
            } else if (m.Msg == WM_CHANGECBCHAIN) {
                changes.emplace_back(m.WParam, m.LParam);
                if (reinterpret_cast<HWND>(m.WParam) == next)
                    next = reinterpret_cast<HWND>(m.LParam);
                else if (next)
                    SendMessageW(next, m.Msg, m.WParam, m.LParam);
            } else {
                m.Result = DefWindowProcW(wnd, m.Msg, m.WParam, m.LParam);
            }
        });
    }
    void Join()
    {
        next = SetClipboardViewer(wnd);
        joined = true;
    }
    void Leave()
    {
        if (joined)
            ChangeClipboardChain(wnd, next);
        joined = false;
    }
    ~Peer()
    {
        Leave();
        DeallocateHWnd(wnd);
    }
};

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
    HWND wnd = AllocateHWnd([&](TMessage& m) {
        seen.push_back(m.Msg);
        EXPECT_EQ(m.Result, 0); // preset
        if (m.Msg == WM_USER + 7)
            m.Result = static_cast<LRESULT>(m.WParam + m.LParam);
        else
            m.Result = DefWindowProcW(nullptr, m.Msg, m.WParam, m.LParam);
    });
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(wnd, GWL_STYLE) & (WS_POPUP | WS_VISIBLE), WS_POPUP);
    EXPECT_TRUE(GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetParent(wnd), nullptr);
    RECT r;
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
    EXPECT_EQ(GetWindowTextLengthW(wnd), 0);

    EXPECT_EQ(SendMessageW(wnd, WM_USER + 7, 40, 2), 42);
    DeallocateHWnd(wnd);
    EXPECT_FALSE(IsWindow(wnd));
    std::size_t count = seen.size();
    SendMessageW(wnd, WM_USER + 7, 1, 1);
    EXPECT_EQ(seen.size(), count);
}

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
    EXPECT_EQ(ErrorBoxText(errors[0]), "ファイル C:\\x.dat は開けません.");
}

TEST(MessageText, ReadsUtf8WordsAndAnsiBytesApart)
{
    EXPECT_EQ(MessageToWide("ファイル C:\\a.txt は開けません"),
        L"\x30D5\x30A1\x30A4\x30EB C:\\a.txt \x306F\x958B\x3051\x307E\x305B\x3093");
    // A byte that is no UTF-8 is taken from the ANSI code page, not dropped.
    std::wstring mixed = MessageToWide(std::string("ab\xE9") + "cd");
    EXPECT_EQ(mixed.size(), 5u);
    EXPECT_EQ(mixed.substr(0, 2), L"ab");
    EXPECT_EQ(mixed.substr(3), L"cd");
    EXPECT_EQ(mixed[2], AnsiToWide("\xE9")[0]);
}

// ---------------------------------------------------------------- viewer chain

TEST(ClipWatcher, JoinsInFrontOfTheChainAndPassesEveryNoticeOn)
{
    Peer earlier;
    earlier.Join();
    int changes = 0;
    TWinClipWatcher watcher([&] { ++changes; });
    // The notice sent while joining reaches neither the callback nor the peer.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(watcher.NextViewer(), earlier.wnd);
    int peerDraws = earlier.draws;

    Peer owner;
    CopyText(owner.wnd, "one");
    ASSERT_TRUE(PumpUntil([&] { return changes == 1 && earlier.draws == peerDraws + 1; }));
    CopyText(owner.wnd, "two");
    ASSERT_TRUE(PumpUntil([&] { return changes == 2 && earlier.draws == peerDraws + 2; }));
}

TEST(ClipWatcher, ANoticeDuringTheCallbackReachesOnlyTheNextViewer)
{
    Peer earlier;
    earlier.Join();
    int changes = 0;
    HWND self = nullptr;
    TWinClipWatcher watcher([&] {
        ++changes;
        // As when the owner renders for the callback's read and the system
        // tells the viewers of it.
        SendMessageW(self, WM_DRAWCLIPBOARD, 0, 0);
    });
    self = watcher.Handle();
    int draws = earlier.draws;
    Peer owner;
    CopyText(owner.wnd, "one");
    ASSERT_TRUE(PumpUntil([&] { return earlier.draws == draws + 2; }));
    EXPECT_EQ(changes, 1);
    CopyText(owner.wnd, "two");
    ASSERT_TRUE(PumpUntil([&] { return changes == 2; }));
}

TEST(ClipWatcher, FollowsTheChainWhenTheNextViewerLeaves)
{
    Peer last, middle;
    last.Join();
    middle.Join(); // chain: middle -> last
    TWinClipWatcher watcher([] {});
    ASSERT_EQ(watcher.NextViewer(), middle.wnd);

    // A notice about another window leaves the next viewer as it is and is passed on.
    Peer stranger;
    SendMessageW(watcher.Handle(), WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(stranger.wnd), 0);
    EXPECT_EQ(watcher.NextViewer(), middle.wnd);
    ASSERT_EQ(middle.changes.size(), 1u);
    EXPECT_EQ(middle.changes[0].first, reinterpret_cast<WPARAM>(stranger.wnd));

    // The next viewer leaves: the one after it takes its place, and hears of it too.
    middle.Leave();
    ASSERT_TRUE(PumpUntil([&] { return watcher.NextViewer() == last.wnd; }));
    ASSERT_FALSE(last.changes.empty());
    EXPECT_EQ(last.changes.back().first, reinterpret_cast<WPARAM>(middle.wnd));

    // The last viewer leaves: joined, with no one after.
    last.Leave();
    ASSERT_TRUE(PumpUntil([&] { return watcher.NextViewer() == nullptr; }));
}

TEST(ClipWatcher, LeavesTheChainWhenDestroyed)
{
    Peer earlier;
    earlier.Join();
    auto watcher = std::make_unique<TWinClipWatcher>([] {});
    HWND handle = watcher->Handle();
    watcher.reset();
    EXPECT_FALSE(IsWindow(handle));
    // The peer is the head again: it gets notices directly.
    int before = earlier.draws;
    Peer owner;
    CopyText(owner.wnd, "after");
    EXPECT_TRUE(PumpUntil([&] { return earlier.draws == before + 1; }));
}

TEST_F(ErrorsCollected, ACallbackErrorIsReportedAndTheNextViewerMissesThatNotice)
{
    Peer earlier;
    earlier.Join();
    bool fail = true;
    int calls = 0;
    TWinClipWatcher watcher([&] {
        ++calls;
        if (fail)
            throw Error("クリップボードを開くことができません");
    });
    int before = earlier.draws;
    Peer owner;
    CopyText(owner.wnd, "x");
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    Pump(50);
    EXPECT_EQ(earlier.draws, before);
    ASSERT_EQ(errors.size(), 1u);
    // Still joined: the next notice goes through.
    fail = false;
    CopyText(owner.wnd, "y");
    ASSERT_TRUE(PumpUntil([&] { return calls == 2 && earlier.draws == before + 1; }));
}

// ---------------------------------------------------------------- paste server

TEST(PasteWatcher, EachPasteRendersOnceAndTheOfferComesBackAfterTheDelay)
{
    Peer reader;
    std::vector<std::string> clips { "first", "second" };
    int renders = 0;
    TWinPasteWatcher server([&]() -> std::optional<std::string> { return clips[renders++ % 2]; });
    EXPECT_NE(GetClipboardOwner(), server.Handle()); // construction leaves the clipboard alone

    server.OfferText();
    EXPECT_EQ(GetClipboardOwner(), server.Handle());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(PasteText(reader.wnd), "first");
    EXPECT_EQ(renders, 1);
    // Before the new offer a paste gets the same text again, without a render.
    EXPECT_EQ(PasteText(reader.wnd), "first");
    EXPECT_EQ(renders, 1);

    DWORD start = GetTickCount();
    ASSERT_TRUE(PumpUntil([&] {
        OpenClipboard(reader.wnd);
        bool offered = GetClipboardOwner() == server.Handle() && GetClipboardSequenceNumber() != 0;
        CloseClipboard();
        return offered && PasteText(reader.wnd) == std::optional<std::string>("second");
    }));
    EXPECT_GE(GetTickCount() - start, kReofferDelayMs - 20);
    EXPECT_EQ(renders, 2);
}

TEST(PasteWatcher, EveryOfferTellsHistoryAndCloudToKeepAway)
{
    TWinPasteWatcher server([]() -> std::optional<std::string> { return std::string("x"); });
    server.OfferText();
    for (UINT f : { ExcludeFromMonitorFormat(), CanIncludeInHistoryFormat(), CanUploadToCloudFormat() }) {
        EXPECT_TRUE(IsClipboardFormatAvailable(f)) << f;
        EXPECT_EQ(ClipboardDword(f), std::optional<DWORD>(0)) << f;
    }
}

TEST(PasteWatcher, PlacesTheBytesAsTheyAreAndNothingWhenTheCallbackHasNothing)
{
    Peer reader;
    const std::string japanese = "\x83\x82\x83\x8B\x83\x69\x83\x5E\r\n"; // Shift-JIS bytes
    std::optional<std::string> next = japanese;
    TWinPasteWatcher server([&] { return next; });

    server.OfferText();
    EXPECT_EQ(PasteText(reader.wnd), japanese);

    next = std::nullopt;
    server.OfferText();
    EXPECT_EQ(PasteText(reader.wnd), std::nullopt);

    // And an empty text is placed as an empty text.
    next = std::string();
    server.OfferText();
    EXPECT_EQ(PasteText(reader.wnd), std::optional<std::string>(""));
}

TEST_F(ErrorsCollected, ACallbackErrorEndsTheCycleWithoutANewOffer)
{
    Peer reader;
    TWinPasteWatcher server([]() -> std::optional<std::string> { throw Error("boom"); });
    server.OfferText();
    EXPECT_EQ(PasteText(reader.wnd), std::nullopt);
    DWORD sequence = GetClipboardSequenceNumber();
    Pump(250);
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
    EXPECT_EQ(errors, std::vector<std::string> { "boom" });
}

// ---------------------------------------------------------------- clipboard reads

TEST(ClipboardReads, TextOwnOfferAndExclusionMarks)
{
    WinClipboardSystem system;
    Peer other;
    CopyText(other.wnd, "plain");
    EXPECT_TRUE(system.HasText());
    EXPECT_EQ(system.AsText(), "plain");
    EXPECT_FALSE(system.HoldsOwnOffer());
    EXPECT_FALSE(system.MarkedExcluded());

    auto server = system.CreatePasteWatcher({ [] { return std::optional<std::string>("served"); }, nullptr });
    server->OfferText();
    EXPECT_TRUE(system.HoldsOwnOffer());
    CopyText(other.wnd, "taken back");
    EXPECT_FALSE(system.HoldsOwnOffer());

    struct Case {
        const char* name;
        UINT format;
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

TEST(ClipboardReads, AClipboardHeldOpenElsewhereIsAnError)
{
    WinClipboardSystem system;
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        OpenClipboard(wnd);
        SetEvent(opened);
        WaitForSingleObject(release, 5000);
        CloseClipboard();
        DestroyWindow(wnd);
    });
    WaitForSingleObject(opened, 5000);
    try {
        system.AsText();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "クリップボードを開くことができません");
    }
    SetEvent(release);
    holder.join();
    CloseHandle(opened);
    CloseHandle(release);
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
    EXPECT_TRUE(other.Register(301, ctrlShift, VK_F12));

    PostMessageW(keys.Handle(), WM_HOTKEY, 200, 0);
    Pump(30);
    EXPECT_EQ(pressed, std::vector<int> { 200 });

    keys.Unregister(200);
    EXPECT_TRUE(other.Register(302, ctrlShift, VK_F11));
    keys.Detach();
    PostMessageW(keys.Handle(), WM_HOTKEY, 200, 0);
    Pump(30);
    EXPECT_EQ(pressed.size(), 1u);
    other.Unregister(301);
    other.Unregister(302);
}

// ---------------------------------------------------------------- key names

TEST(KeyNames, KeysOutsideTheTableAreNamedByTheKeyboardLayout)
{
    WinKeyNames names;
    std::string caps = names.Name(VK_CAPITAL);
    EXPECT_FALSE(caps.empty());
    EXPECT_EQ(names.Name(0), ""); // no scan code
    EXPECT_EQ(names.Name(0xFF), ""); // no key
    // The names make round trips through the text form.
    for (std::uint8_t code : { VK_CAPITAL, VK_SCROLL, VK_OEM_1, VK_OEM_COMMA }) {
        std::string text = ShortCutToText(static_cast<TShortCut>(scCtrl | code), names);
        ASSERT_FALSE(text.empty()) << int(code);
        EXPECT_EQ(text.rfind("Ctrl+", 0), 0u) << text;
        TShortCut back = TextToShortCut(text, names);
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
        EXPECT_EQ(LOWORD(SendMessageW(box, HKM_GETHOTKEY, 0, 0)), c.control) << c.value;
        EXPECT_EQ(stored.Value(), c.value);
    }
    // The extended-key flag is not kept.
    SendMessageW(box, HKM_SETHOTKEY, MAKEWORD(VK_INSERT, HOTKEYF_CONTROL | HOTKEYF_EXT), 0);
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
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, L"");
    TRowBuffer buffer(font, GetSystemMetrics(SM_CXSCREEN), kRowHeight);
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(target, bitmap);
    RECT row0 { 0, 0, 300, 18 }, row1 { 0, 18, 300, 36 };
    buffer.DrawRow(target, row0, "0001(    3bytes):abc", false);
    buffer.DrawRow(target, row1, "0002(    3bytes):def", true);
    EXPECT_EQ(GetPixel(target, 299, 0), kRowBackground);
    EXPECT_EQ(GetPixel(target, 2, 17), kRowBackground);
    EXPECT_EQ(GetPixel(target, 299, 18), kRowSelected);
    // Text was written into the row, starting 5 pixels from its left edge.
    int inked = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 160; ++x)
            if (GetPixel(target, x, y) != kRowBackground) {
                ++inked;
                EXPECT_GE(x, 5);
            }
    EXPECT_GT(inked, 20);
    SelectObject(target, old);
    DeleteObject(bitmap);
    DeleteDC(target);
    DeleteObject(font);
}

TEST(Painting, GlyphsHaveADarkerLowerAndRightEdge)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 15, 15);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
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
    const std::vector<std::vector<std::wstring>> expected = {
        { L"&OPEN\tCtrl+O", L"&SAVE\tCtrl+S", L"&EXIT" },
        { L"&RECORD\tCtrl+Ins", L"&PLAY\tAlt+BkSp", L"&STOP\tCtrl+Del", L"", L"&FIRST", L"&LAST", L"&CLEAR", L"",
            L"&WITH CRLF" },
        { L"&CONF\tShift+F1", L"&INFO\tShift+F2", L"&FLDR\tShift+F3" },
    };
    const std::wstring bars[] = { L"&FILE", L"&CLIP", L"&MISC" };
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MenuString(bar, i), bars[i]);
        HMENU popup = GetSubMenu(bar, i);
        ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(expected[i].size()));
        for (std::size_t k = 0; k < expected[i].size(); ++k)
            EXPECT_EQ(MenuString(popup, static_cast<UINT>(k)), expected[i][k]);
    }
    // WITH CRLF: a radio item, marked at start.
    MENUITEMINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE;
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
    EXPECT_EQ(style & (LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_NOTIFY), LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_NOTIFY);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), kRowHeight);
    EXPECT_EQ(window.StatusText(), "NOW STOPPING...");
    EXPECT_EQ(window.StatusColor(), RGB(128, 128, 128));

    window.Form().AddClip("first");
    window.Form().AddClip("second entry");
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    // Others asking for a row's text get the bare entry.
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 1, 0), 12);
    wchar_t text[64] = {};
    SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"second entry");

    window.Form().mnuLastClick();
    EXPECT_EQ(window.ItemIndex(), 1);
    window.Form().StartRecording();
    EXPECT_EQ(window.StatusText(), "NOW RECORDING...");
    EXPECT_EQ(window.StatusColor(), RGB(255, 0, 0));
    window.Form().mnuClearClick();
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(window.ItemIndex(), -1);
    window.Destroy();
}
