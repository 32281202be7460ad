// The Linux clipboard adapters on a real X server against real peers: xclip
// and xsel copy and paste in processes of their own, peers/clip_owner plays
// the owners they cannot play, copyq reads every new owner.
#include "app/error.h"
#include "paste_server.h"
#include "qt_clipboard.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

using morunata::ClipboardSystem;

namespace QTest {
// Failures show the clips themselves, shortened, with their sizes.
template <> inline char* toString(const std::vector<std::string>& clips)
{
    QByteArray text = "{";
    for (const std::string& clip : clips) {
        QByteArray shown = QByteArray::fromStdString(clip.substr(0, 40)).toPercentEncoding(" ");
        text += "\"" + shown + "\"(" + QByteArray::number(qsizetype(clip.size())) + ") ";
    }
    return qstrdup(text + "}");
}
} // namespace QTest

namespace {

std::string Bytes(const QByteArray& b)
{
    return b.toStdString();
}

constexpr qint64 QtPasteWatcherDelayMs()
{
    return morunata::QtPasteWatcher::kReofferDelayMs;
}

// Runs a peer to its end while our event loop keeps serving the clipboard.
struct Peer {
    int exitCode = -1;
    QByteArray out;
};

Peer RunPeer(const QString& program, const QStringList& args, const QByteArray& input = {}, int timeoutMs = 20000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    p.closeWriteChannel();
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < timeoutMs)
        QTest::qWait(5);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput() };
}

// A copy by another program: xclip forks an owner that stays behind.
void Copy(const QByteArray& data, const QStringList& extra = {})
{
    QTemporaryDir dir;
    QString file = dir.filePath("clip");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start("xclip", QStringList { "-i", "-selection", "clipboard" } + extra + QStringList { file });
    QVERIFY(p.waitForFinished(20000));
}

std::optional<QByteArray> Paste(const QString& target = "UTF8_STRING")
{
    Peer p = RunPeer("xclip", { "-o", "-selection", "clipboard", "-t", target });
    if (p.exitCode != 0)
        return std::nullopt;
    return p.out;
}

// peers/clip_owner, kept running until the test ends.
class Owner {
public:
    Owner(const QByteArray& text, const QStringList& args)
    {
        FProc.start(CLIP_OWNER, args);
        FProc.write(text);
        FProc.closeWriteChannel();
        FReady = FProc.waitForReadyRead(10000) && FProc.readLine().trimmed() == "ready";
    }
    ~Owner()
    {
        FProc.kill();
        FProc.waitForFinished();
    }
    bool Ready() const { return FReady; }

private:
    QProcess FProc;
    bool FReady = false;
};

// What the main window does with a change notice while recording.
struct Recorder {
    ClipboardSystem& clipboard;
    int notices = 0;
    std::vector<std::string> clips {};
    std::vector<std::string> errors {};

    void Changed()
    {
        ++notices;
        if (!clipboard.HasText() || clipboard.HoldsOwnOffer() || clipboard.MarkedExcluded())
            return;
        try {
            clips.push_back(clipboard.AsText());
        } catch (const morunata::Error& e) {
            errors.push_back(e.what());
        }
    }
};

// What the main window does with a render request while playing.
struct Player {
    std::vector<std::string> clips;
    bool playing = true;
    std::size_t next = 0;
    int renders = 0;
    int peeks = 0;

    std::optional<std::string> Render()
    {
        ++renders;
        if (!playing)
            return std::nullopt;
        std::string text = clips.empty() ? std::string() : clips[next];
        if (!clips.empty())
            next = (next + 1) % clips.size();
        return text + "\r\n";
    }
    std::optional<std::string> Peek()
    {
        ++peeks;
        if (!playing)
            return std::nullopt;
        return (clips.empty() ? std::string() : clips[next]) + "\r\n";
    }
};

// A reader on an X connection of its own, in this process, that can ask for
// the clipboard at a moment of the test's choosing (a peer process would
// need milliseconds just to start).
class Requestor {
public:
    Requestor()
    {
        FConn = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConn)).data;
        FWindow = xcb_generate_id(FConn);
        xcb_create_window(FConn, XCB_COPY_FROM_PARENT, FWindow, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        FClipboard = Intern("CLIPBOARD");
        FUtf8 = Intern("UTF8_STRING");
        FProperty = Intern("REQUESTOR_TEST");
    }
    ~Requestor() { xcb_disconnect(FConn); }

    void Ask()
    {
        xcb_convert_selection(FConn, FWindow, FClipboard, FUtf8, FProperty, XCB_CURRENT_TIME);
        xcb_flush(FConn);
    }

    // The answer, while our event loop serves the request.
    std::optional<QByteArray> Answer()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            QTest::qWait(1);
            while (xcb_generic_event_t* e = xcb_poll_for_event(FConn)) {
                bool notify = (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
                bool refused = notify && reinterpret_cast<xcb_selection_notify_event_t*>(e)->property == XCB_NONE;
                std::free(e);
                if (refused)
                    return std::nullopt;
                if (notify)
                    return Property();
            }
        }
        return std::nullopt;
    }

private:
    xcb_atom_t Intern(const char* name)
    {
        xcb_intern_atom_reply_t* r
            = xcb_intern_atom_reply(FConn, xcb_intern_atom(FConn, 0, std::strlen(name), name), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    QByteArray Property()
    {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            FConn, xcb_get_property(FConn, 1, FWindow, FProperty, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        QByteArray bytes;
        if (r)
            bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return bytes;
    }

    xcb_connection_t* FConn;
    xcb_window_t FWindow;
    xcb_atom_t FClipboard, FUtf8, FProperty;
};

// copyq with a server and settings of its own on our X server.
class CopyQ {
public:
    CopyQ()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QString home = FDir.path();
        QDir(home).mkpath("run");
        QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CACHE_HOME", home + "/cache");
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        env.insert("COPYQ_SETTINGS_PATH", home + "/settings");
        FEnv = env;
        FServer.setProcessEnvironment(env);
        FServer.setStandardOutputFile(QProcess::nullDevice());
        FServer.setStandardErrorFile(QProcess::nullDevice());
        FServer.start("copyq", { "--start-server" });
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && Call({ "eval", "config('check_clipboard')" }) != "true\n")
            QTest::qWait(100);
    }
    ~CopyQ()
    {
        Call({ "exit" });
        FServer.waitForFinished(10000);
    }
    QByteArray Call(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(FEnv);
        p.start("copyq", args);
        QElapsedTimer t;
        t.start();
        while (p.state() != QProcess::NotRunning && t.elapsed() < 20000)
            QTest::qWait(5);
        return p.readAllStandardOutput();
    }
    int Count() { return Call({ "count" }).trimmed().toInt(); }

private:
    QTemporaryDir FDir;
    QProcessEnvironment FEnv;
    QProcess FServer;
};

} // namespace

class ClipboardAdapterTest : public QObject {
    Q_OBJECT

private slots:
    void recordsTextAsItsOwnerHoldsIt_data();
    void recordsTextAsItsOwnerHoldsIt();
    void ownerThatFailsTheReadIsAnError_data();
    void ownerThatFailsTheReadIsAnError();
    void recordsEveryCopyOfABurstOnce();
    void eachPasteGetsTheNextEntry();
    void readsThatAreNotPastesDoNotAdvance();
    void readTheMomentTheOfferStandsIsNoPaste();
    void stoppedServerGivesNoText();
    void bigClipsTravelWhole_data();
    void bigClipsTravelWhole();
    void recordingAfterPlayingRecordsNoOwnOffer();
    void clipboardManagerDoesNotEatEntries();
    void destroyedServerGivesTheClipboardUp();
};

void ClipboardAdapterTest::recordsTextAsItsOwnerHoldsIt_data()
{
    QTest::addColumn<QString>("owner"); // xclip, xsel or clip_owner
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<QByteArray>>("recorded");

    const QByteArray japanese = QByteArray("日本語のテキスト");
    const QByteArray notUtf8("\xff\xfe\x80 raw \xc3", 9);
    QTest::newRow("plain") << "xclip" << QStringList {} << QByteArray("one") << QList<QByteArray> { "one" };
    QTest::newRow("japanese") << "xclip" << QStringList {} << japanese << QList<QByteArray> { japanese };
    QTest::newRow("bytes not utf-8") << "xclip" << QStringList {} << notUtf8 << QList<QByteArray> { notUtf8 };
    QTest::newRow("line breaks") << "xclip" << QStringList {} << QByteArray("a\r\nb\nc")
                                 << QList<QByteArray> { "a\r\nb\nc" };
    QTest::newRow("empty text") << "xclip" << QStringList {} << QByteArray() << QList<QByteArray> { "" };
    QTest::newRow("latin-1 STRING only") << "xclip" << QStringList { "-t", "STRING" } << QByteArray("caf\xe9")
                                         << QList<QByteArray> { "caf\xc3\xa9" };
    QTest::newRow("xsel") << "xsel" << QStringList {} << QByteArray("from xsel") << QList<QByteArray> { "from xsel" };
    QTest::newRow("image only") << "xclip" << QStringList { "-t", "image/png" } << QByteArray("\x89PNG\r\n\x1a\n", 8)
                                << QList<QByteArray> {};
    QTest::newRow("marked secret") << "clip_owner" << QStringList { "--mark", "secret" } << QByteArray("hunter2")
                                   << QList<QByteArray> {};
    QTest::newRow("marked otherwise") << "clip_owner" << QStringList { "--mark", "public" } << QByteArray("shown")
                                      << QList<QByteArray> { "shown" };
}

void ClipboardAdapterTest::recordsTextAsItsOwnerHoldsIt()
{
    QFETCH(QString, owner);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, data);
    QFETCH(QList<QByteArray>, recorded);
    QTest::qWait(100); // the owner of the row before is gone by now

    auto clipboard = CreateQtClipboardSystem();
    Recorder recorder { *clipboard };
    auto watcher = clipboard->CreateClipWatcher([&] { recorder.Changed(); });
    std::unique_ptr<Owner> peer;
    if (owner == "xclip") {
        Copy(data, args);
    } else if (owner == "xsel") {
        QCOMPARE(RunPeer("xsel", { "--clipboard", "--input" }, data).exitCode, 0);
    } else {
        peer = std::make_unique<Owner>(data, args);
        QVERIFY(peer->Ready());
    }
    QTRY_COMPARE(recorder.notices, 1);
    QTest::qWait(200); // a second notice for the same copy would come now
    QCOMPARE(recorder.notices, 1);
    std::vector<std::string> expected;
    for (const QByteArray& r : recorded)
        expected.push_back(Bytes(r));
    QCOMPARE(recorder.clips, expected);
    QVERIFY(recorder.errors.empty());
}

void ClipboardAdapterTest::ownerThatFailsTheReadIsAnError_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("owner exits mid-read") << "--vanish";
    QTest::newRow("owner never answers") << "--hang";
}

void ClipboardAdapterTest::ownerThatFailsTheReadIsAnError()
{
    QFETCH(QString, failure);
    auto clipboard = CreateQtClipboardSystem();
    Recorder recorder { *clipboard };
    auto watcher = clipboard->CreateClipWatcher([&] { recorder.Changed(); });
    {
        Owner owner("never delivered", { failure });
        QVERIFY(owner.Ready());
        QElapsedTimer t;
        t.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.errors.size(), std::size_t { 1 }, 15000);
        QVERIFY2(t.elapsed() < 7000, "the read outlived the clipboard timeout");
        QCOMPARE(recorder.errors[0], std::string("クリップボードを開くことができません"));
        QVERIFY(recorder.clips.empty());
    }
    // Still usable: the next copy is recorded.
    Copy("after the failure");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.clips, std::vector<std::string> { "after the failure" }, 10000);
}

void ClipboardAdapterTest::recordsEveryCopyOfABurstOnce()
{
    auto clipboard = CreateQtClipboardSystem();
    Recorder recorder { *clipboard };
    auto watcher = clipboard->CreateClipWatcher([&] { recorder.Changed(); });
    std::vector<std::string> copied;
    for (int i = 0; i < 10; ++i) {
        copied.push_back("burst " + std::to_string(i));
        Copy(QByteArray::fromStdString(copied.back()));
        QTest::qWait(50);
    }
    QTRY_COMPARE(recorder.clips.size(), copied.size());
    QCOMPARE(recorder.clips, copied);
}

void ClipboardAdapterTest::eachPasteGetsTheNextEntry()
{
    auto clipboard = CreateQtClipboardSystem();
    Player player { { "1", "2", "3" } };
    auto server = clipboard->CreatePasteWatcher({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QVERIFY(clipboard->HoldsOwnOffer());
    // Each target a paste may ask for gets the same text.
    const QStringList targets { "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "UTF8_STRING" };
    std::vector<std::string> got;
    for (const QString& target : targets) {
        QTest::qWait(150); // past the new offer
        std::optional<QByteArray> text = Paste(target);
        QVERIFY(text);
        got.push_back(Bytes(*text));
    }
    QCOMPARE(got, (std::vector<std::string> { "1\r\n", "2\r\n", "3\r\n", "1\r\n" }));
    QCOMPARE(player.renders, 4);
    // Two pastes before the new offer get the same text, with one render.
    QTest::qWait(150);
    QProcess first, second;
    for (QProcess* p : { &first, &second })
        p->start("xclip", { "-o", "-selection", "clipboard" });
    QTRY_VERIFY(first.state() == QProcess::NotRunning && second.state() == QProcess::NotRunning);
    QCOMPARE(first.readAllStandardOutput(), QByteArray("2\r\n"));
    QCOMPARE(second.readAllStandardOutput(), QByteArray("2\r\n"));
    QCOMPARE(player.renders, 5);
}

void ClipboardAdapterTest::readsThatAreNotPastesDoNotAdvance()
{
    auto clipboard = CreateQtClipboardSystem();
    Player player { { "first", "second" } };
    auto server = clipboard->CreatePasteWatcher({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    // This program reading its own offer (as the recorder would) is a peek.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("first\r\n"));
    QCOMPARE(QByteArray::fromStdString(clipboard->AsText()), QByteArray("first\r\n"));
    QCOMPARE(player.renders, 0);
    QTest::qWait(50);
    QCOMPARE(Paste(), std::optional<QByteArray>("first\r\n"));
    QCOMPARE(player.renders, 1);
}

void ClipboardAdapterTest::readTheMomentTheOfferStandsIsNoPaste()
{
    auto clipboard = CreateQtClipboardSystem();
    Player player { { "first", "second" } };
    auto server = clipboard->CreatePasteWatcher({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    Requestor eager;
    server->OfferText();
    eager.Ask(); // as a program does that reads every new owner at once
    QCOMPARE(eager.Answer(), std::optional<QByteArray>("first\r\n"));
    QCOMPARE(player.renders, 0);
    // The same reader later is a paste.
    QTest::qWait(2 * morunata::QtPasteWatcher::kEagerReadMs);
    eager.Ask();
    QCOMPARE(eager.Answer(), std::optional<QByteArray>("first\r\n"));
    QCOMPARE(player.renders, 1);
}

void ClipboardAdapterTest::stoppedServerGivesNoText()
{
    auto clipboard = CreateQtClipboardSystem();
    Player player { { "kept" } };
    player.playing = false;
    auto server = clipboard->CreatePasteWatcher({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QTest::qWait(50);
    // WORKAROUND: Qt answers a request for a text it does not list with an
    // empty property rather than a refusal, so the paste gets nothing.
    QCOMPARE(Paste().value_or(QByteArray()), QByteArray());
    QVERIFY(clipboard->HoldsOwnOffer());
    // Playing again serves from the same offer.
    player.playing = true;
    QCOMPARE(Paste(), std::optional<QByteArray>("kept\r\n"));
}

void ClipboardAdapterTest::bigClipsTravelWhole_data()
{
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("slowPaste");
    QTest::newRow("10 MB") << 10 << false;
    // Above the server's request size Qt sends it in INCR pieces; a paste
    // that pauses between them is still running when the new offer comes.
    QTest::newRow("24 MB, INCR, new offer mid-transfer") << 24 << true;
}

void ClipboardAdapterTest::bigClipsTravelWhole()
{
    QFETCH(int, megabytes);
    QFETCH(bool, slowPaste);
    QByteArray big;
    big.reserve(megabytes << 20);
    for (int i = 0; big.size() < (megabytes << 20); ++i)
        big += QByteArray::number(i) + (i % 7 ? " " : "\n");

    auto clipboard = CreateQtClipboardSystem();
    Recorder recorder { *clipboard };
    auto watcher = clipboard->CreateClipWatcher([&] { recorder.Changed(); });
    Copy(big);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.clips.size(), std::size_t { 1 }, 20000);
    QVERIFY(recorder.clips[0] == big.toStdString());

    Player player { { recorder.clips[0], "small" } };
    auto server = clipboard->CreatePasteWatcher({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QTest::qWait(50);
    std::optional<QByteArray> pasted;
    if (slowPaste) {
        QElapsedTimer t;
        t.start();
        Peer slow = RunPeer(SLOW_READER, { "300" });
        QCOMPARE(slow.exitCode, 0);
        QVERIFY2(t.elapsed() > QtPasteWatcherDelayMs(), "the transfer ended before the new offer");
        pasted = slow.out;
    } else {
        pasted = Paste();
    }
    QVERIFY(pasted);
    QCOMPARE(pasted->size(), big.size() + 2);
    QVERIFY(*pasted == big + "\r\n");
    QTest::qWait(150);
    QCOMPARE(Paste(), std::optional<QByteArray>("small\r\n"));
}

void ClipboardAdapterTest::recordingAfterPlayingRecordsNoOwnOffer()
{
    auto clipboard = CreateQtClipboardSystem();
    Recorder recorder { *clipboard };
    Player player { { "a", "b" } };
    auto watcher = clipboard->CreateClipWatcher([&] { recorder.Changed(); });
    auto server = clipboard->CreatePasteWatcher({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QTest::qWait(50);
    QCOMPARE(Paste(), std::optional<QByteArray>("a\r\n"));
    // The new offer after the paste is a change notice of its own.
    player.playing = false;
    QTest::qWait(500);
    QVERIFY(recorder.notices >= 2);
    QVERIFY(recorder.clips.empty());
    QCOMPARE(player.renders, 1);
    Copy("copied");
    QTRY_COMPARE(recorder.clips, std::vector<std::string> { "copied" });
    QTest::qWait(300);
    QCOMPARE(recorder.clips.size(), std::size_t { 1 });
}

void ClipboardAdapterTest::clipboardManagerDoesNotEatEntries()
{
    CopyQ copyq;
    auto clipboard = CreateQtClipboardSystem();
    Player player { { "1", "2", "3" } };
    auto server = clipboard->CreatePasteWatcher({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    // copyq takes a copy of the offer without moving the play position.
    QTRY_COMPARE_WITH_TIMEOUT(copyq.Count(), 1, 10000);
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(400); // copyq reads each new offer in between
        std::optional<QByteArray> text = Paste();
        QVERIFY(text);
        got.push_back(Bytes(*text));
    }
    QCOMPARE(got, (std::vector<std::string> { "1\r\n", "2\r\n", "3\r\n", "1\r\n" }));
    QCOMPARE(player.renders, 4);
    QVERIFY(player.peeks > 0);
}

void ClipboardAdapterTest::destroyedServerGivesTheClipboardUp()
{
    auto clipboard = CreateQtClipboardSystem();
    Player player { { "gone" } };
    auto server = clipboard->CreatePasteWatcher({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QTest::qWait(50);
    server.reset();
    QVERIFY(!clipboard->HoldsOwnOffer());
    QCOMPARE(Paste(), std::nullopt);
    QCOMPARE(player.renders, 0);
}

QTEST_MAIN(ClipboardAdapterTest)
#include "clipboard_adapter_test.moc"
