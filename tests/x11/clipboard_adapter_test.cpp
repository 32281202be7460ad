// The Linux clipboard adapters on a real X server against real peers: xclip
// and xsel copy and paste in processes of their own, peers/clip_owner plays
// the owners they cannot play, copyq and peers/eager_reader read every new
// owner. A paste is made as a user makes it: a key press (xdotool), then the
// read.
#include "app/error.h"
#include "x11/paste_server.h"
#include "x11/x11_clipboard.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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

constexpr qint64 PasteReofferDelayMs()
{
    return morunata::TPasteSession::kReofferDelayMs;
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

// The user's key press that a paste follows (Shift does nothing else).
void PressKey()
{
    QCOMPARE(RunPeer("xdotool", { "key", "shift" }).exitCode, 0);
}

// Waits as the program's own event loop does, blocking between events.
void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// `xclip -o` after a key, run while this thread waits in its event loop as
// the program's window thread does.
QByteArray PasteWhileIdle(const QString& target = "UTF8_STRING")
{
    PressKey();
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    p.start("xclip", { "-o", "-selection", "clipboard", "-t", target });
    loop.exec();
    return p.readAllStandardOutput();
}

// A read that no user caused.
std::optional<QByteArray> Read(const QString& target = "UTF8_STRING")
{
    Peer p = RunPeer("xclip", { "-o", "-selection", "clipboard", "-t", target });
    if (p.exitCode != 0)
        return std::nullopt;
    return p.out;
}

// `xclip -o` typed in a terminal: the Enter press, then the read.
std::optional<QByteArray> Paste(const QString& target = "UTF8_STRING")
{
    PressKey();
    return Read(target);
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

// The names of the targets a peer logged (--log), in the order asked.
QStringList Requests(const QString& log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The adapters as the program makes them, with what the program would show
// in the error box collected here instead, and read limits of the test's
// choice.
struct Adapters {
    std::vector<std::string> reports;
    std::unique_ptr<ClipboardSystem> clipboard;

    explicit Adapters(morunata::ClipReadOptions options = {})
        : clipboard(CreateX11ClipboardSystem(options, [this](const std::string& m) { reports.push_back(m); }))
    {
    }
};

// Short enough to keep the tests quick, long enough for a loaded machine.
constexpr int kShortTimeoutMs = 1000;

// What the main window does with a change notice while recording.
struct Recorder {
    int notices = 0;
    std::vector<std::string> clips {};
    std::vector<std::string> errors {};

    void Changed(const morunata::ClipChange& change)
    {
        ++notices;
        if (change.failure)
            errors.push_back(*change.failure);
        if (!change.text || change.ownOffer || change.excluded)
            return;
        clips.push_back(*change.text);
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
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(FConn, XCB_COPY_FROM_PARENT, FWindow, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        FClipboard = Intern("CLIPBOARD");
        FUtf8 = Intern("UTF8_STRING");
        FProperty = Intern("REQUESTOR_TEST");
    }
    ~Requestor() { xcb_disconnect(FConn); }

    void Ask(xcb_timestamp_t time = XCB_CURRENT_TIME)
    {
        xcb_convert_selection(FConn, FWindow, FClipboard, FUtf8, FProperty, time);
        xcb_flush(FConn);
    }

    // A request whose window is gone before any answer can reach it, as a
    // reader that quits at once leaves it.
    void AskAndLeave()
    {
        xcb_convert_selection(FConn, FWindow, FClipboard, FUtf8, FProperty, XCB_CURRENT_TIME);
        xcb_destroy_window(FConn, FWindow);
        xcb_flush(FConn);
    }

    // A request for a target of the test's choice, into our own property or
    // into none (as clients of before ICCCM 2 ask).
    void AskFor(const char* target, bool property, xcb_timestamp_t time)
    {
        xcb_convert_selection(FConn, FWindow, FClipboard, Intern(target), property ? FProperty : XCB_NONE, time);
        xcb_flush(FConn);
    }

    // The notice in full, and what the property it names holds.
    struct Notice {
        xcb_timestamp_t time = 0;
        std::string property; // empty for a refusal
        std::string type;
        int format = 0;
        QByteArray bytes;
    };
    std::optional<Notice> FullAnswer()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            QTest::qWait(1);
            while (xcb_generic_event_t* e = xcb_poll_for_event(FConn)) {
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) {
                    std::free(e);
                    continue;
                }
                const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                Notice notice;
                notice.time = n->time;
                const xcb_atom_t property = n->property;
                std::free(e);
                if (property == XCB_NONE)
                    return notice;
                notice.property = Name(property);
                xcb_get_property_reply_t* r = xcb_get_property_reply(FConn,
                    xcb_get_property(FConn, 1, FWindow, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
                if (r) {
                    notice.type = Name(r->type);
                    notice.format = r->format;
                    notice.bytes = QByteArray(
                        static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
                }
                std::free(r);
                return notice;
            }
        }
        return std::nullopt;
    }

    // Takes the clipboard, as a copy in another program does (it serves no
    // one).
    void Own()
    {
        xcb_set_selection_owner(FConn, FWindow, FClipboard, XCB_CURRENT_TIME);
        xcb_flush(FConn);
    }

    // The server's time now, as ICCCM has a client learn it: from the
    // notice of an empty change to a property of its own.
    xcb_timestamp_t Now()
    {
        xcb_change_property(FConn, XCB_PROP_MODE_APPEND, FWindow, FProperty, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(FConn);
        while (xcb_generic_event_t* e = xcb_wait_for_event(FConn)) {
            bool notice = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            xcb_timestamp_t time = notice ? reinterpret_cast<xcb_property_notify_event_t*>(e)->time : 0;
            std::free(e);
            if (notice)
                return time;
        }
        return XCB_CURRENT_TIME;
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
    std::string Name(xcb_atom_t atom)
    {
        xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(FConn, xcb_get_atom_name(FConn, atom), nullptr);
        std::string name = r ? std::string(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r)) : "";
        std::free(r);
        return name;
    }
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
        env.insert("COPYQ_LOG_LEVEL", "DEBUG");
        env.insert("COPYQ_LOG_FILE", home + "/copyq.log");
        FEnv = env;
        FServer.setProcessEnvironment(env);
        FServer.setStandardOutputFile(QProcess::nullDevice());
        FServer.setStandardErrorFile(QProcess::nullDevice());
        // Plain `copyq` is the server itself (`--start-server` would leave a
        // detached one behind): the destructor can wait for it and kill it.
        FServer.start("copyq", QStringList {});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && Call({ "eval", "config('check_clipboard')" }) != "true\n")
            QTest::qWait(100);
    }
    ~CopyQ()
    {
        if (FServer.state() != QProcess::NotRunning) {
            Call({ "exit" });
            if (!FServer.waitForFinished(10000)) {
                FServer.kill();
                FServer.waitForFinished();
            }
        }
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
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        return p.readAllStandardOutput();
    }
    int Count() { return Call({ "count" }).trimmed().toInt(); }
    QByteArray Newest() { return Call({ "read", "0" }); }
    // Its monitor starts some time after the server answers and takes what
    // the clipboard holds then as already seen; after that it stores only a
    // text that differs from the last one seen, whoever owns it. So each try
    // copies a text of its own, until one of them is stored.
    bool Watching()
    {
        QElapsedTimer t;
        t.start();
        for (int n = 1; t.elapsed() < 60000; ++n) {
            const QByteArray probe = "copyq is watching " + QByteArray::number(n);
            Copy(probe);
            if (QTest::qWaitFor([&] { return Newest().startsWith("copyq is watching "); }, 1000))
                // It stores in order: with the last probe stored, none is pending.
                return QTest::qWaitFor([&] { return Newest() == probe; }, 20000);
        }
        qWarning("copyq stored none of its probe copies; its log ends:\n%s", Log().right(3000).constData());
        return false;
    }
    QByteArray Log()
    {
        QFile f(FDir.filePath("copyq.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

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
    void failedReadsAreReportedOnceAndNeverBlock_data();
    void failedReadsAreReportedOnceAndNeverBlock();
    void transfersPastTheCapAreNotRecorded_data();
    void transfersPastTheCapAreNotRecorded();
    void eachCopyAsksItsOwnerOnce_data();
    void eachCopyAsksItsOwnerOnce();
    void nothingIsReadWithoutAWatcher();
    void recordsEveryCopyOfABurstOnce();
    void eachPasteGetsTheNextEntry();
    void aChangeReachesTheVeryNextPaste();
    void readsThatAreNotPastesDoNotAdvance();
    void readsNobodyCausedAreNoPastes();
    void eagerReaderNeverMovesTheList_data();
    void eagerReaderNeverMovesTheList();
    void stopEndsThePendingOffer();
    void stoppedServerGivesNoText();
    void pastesGetTheAnswerQtGives_data();
    void pastesGetTheAnswerQtGives();
    void textsEitherSideOfTheDirectSizeArriveWhole();
    void aReaderGoneBeforeItsAnswerLeavesPastesWorking();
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
    QTest::newRow("text listed but refused")
        << "clip_owner" << QStringList { "--refuse" } << QByteArray("withheld") << QList<QByteArray> {};
    QTest::newRow("text answered as INTEGER")
        << "clip_owner" << QStringList { "--wrong-type", "INTEGER" } << QByteArray("not this") << QList<QByteArray> {};
    QTest::newRow("text answered as image/png") << "clip_owner" << QStringList { "--wrong-type", "image/png" }
                                                << QByteArray("not this") << QList<QByteArray> {};
    // INCR whose announced size is only the lower bound it may be.
    const QByteArray pieces = QByteArray("0123456789abcdef\xff").repeated(20000);
    QTest::newRow("INCR, size announced low")
        << "clip_owner" << QStringList { "--incr", "0" } << pieces << QList<QByteArray> { pieces };
}

void ClipboardAdapterTest::recordsTextAsItsOwnerHoldsIt()
{
    QFETCH(QString, owner);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, data);
    QFETCH(QList<QByteArray>, recorded);
    QTest::qWait(100); // the owner of the row before is gone by now

    Adapters adapters;
    auto& clipboard = adapters.clipboard;
    Recorder recorder;
    auto watcher = clipboard->CreateClipWatcher([&](const morunata::ClipChange& c) { recorder.Changed(c); });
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
    QCOMPARE(adapters.reports, std::vector<std::string> {});
}

void ClipboardAdapterTest::failedReadsAreReportedOnceAndNeverBlock_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("owner exits mid-read") << "--vanish";
    QTest::newRow("owner never answers for the text") << "--hang";
    QTest::newRow("owner never answers at all") << "--silent";
}

void ClipboardAdapterTest::failedReadsAreReportedOnceAndNeverBlock()
{
    QFETCH(QString, failure);
    QTemporaryDir dir;
    Adapters adapters({ morunata::kMaxClipboardBytes, kShortTimeoutMs });
    Recorder recorder;
    auto watcher = adapters.clipboard->CreateClipWatcher([&](const morunata::ClipChange& c) { recorder.Changed(c); });
    const std::vector<std::string> once { "クリップボードを開くことができません" };
    auto failingCopy = [&](const QString& log) {
        Owner owner("never delivered", { failure, "--log", log });
        QVERIFY(owner.Ready());
        QTRY_VERIFY(!Requests(log).isEmpty()); // the read has begun
        // The read waits for the owner, the event loop does not.
        QElapsedTimer t;
        t.start();
        QTest::qWait(20);
        QVERIFY2(t.elapsed() < 500, "the event loop waited for the owner");
        QTest::qWait(kShortTimeoutMs + 500);
    };

    failingCopy(dir.filePath("first"));
    QCOMPARE(adapters.reports, once);
    failingCopy(dir.filePath("second")); // failing again says nothing new
    QCOMPARE(adapters.reports, once);
    QVERIFY(recorder.clips.empty());

    Copy("after the failure");
    QTRY_COMPARE(recorder.clips, std::vector<std::string> { "after the failure" });
    // A failure after a good read is news again.
    failingCopy(dir.filePath("third"));
    QCOMPARE(adapters.reports.size(), std::size_t { 2 });
    QCOMPARE(recorder.clips.size(), std::size_t { 1 });
}

void ClipboardAdapterTest::transfersPastTheCapAreNotRecorded_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("one property") << QStringList {};
    QTest::newRow("INCR, size announced") << QStringList { "--incr", "size" };
    QTest::newRow("INCR, size announced low") << QStringList { "--incr", "0" };
}

void ClipboardAdapterTest::transfersPastTheCapAreNotRecorded()
{
    QFETCH(QStringList, args);
    QTest::qWait(100); // the owner of the row before is gone by now
    Adapters adapters({ std::size_t { 1 } << 20, kShortTimeoutMs });
    Recorder recorder;
    auto watcher = adapters.clipboard->CreateClipWatcher([&](const morunata::ClipChange& c) { recorder.Changed(c); });
    const QByteArray big = QByteArray("too big ").repeated((3 << 20) / 8);
    const std::vector<std::string> once { "1 MiB を超えるクリップボードのテキストは記録しません" };
    for (int copy = 0; copy < 2; ++copy) {
        Owner owner(big, args);
        QVERIFY(owner.Ready());
        QTRY_COMPARE(adapters.reports, once);
        QTest::qWait(300);
    }
    QCOMPARE(adapters.reports, once); // told once
    QVERIFY(recorder.clips.empty());
    // Just under the cap is taken whole.
    const QByteArray fits = QByteArray("x").repeated((1 << 20) - 16);
    Owner owner(fits, args);
    QVERIFY(owner.Ready());
    QTRY_COMPARE(recorder.clips.size(), std::size_t { 1 });
    QVERIFY(recorder.clips[0] == fits.toStdString());
}

void ClipboardAdapterTest::eachCopyAsksItsOwnerOnce_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("recorded");
    QTest::newRow("plain") << QStringList {} << QStringList { "TARGETS", "UTF8_STRING" } << 1;
    QTest::newRow("marked otherwise") << QStringList { "--mark", "public" }
                                      << QStringList { "TARGETS", "x-kde-passwordManagerHint", "UTF8_STRING" } << 1;
    // The text of a secret is never fetched.
    QTest::newRow("marked secret") << QStringList { "--mark", "secret" }
                                   << QStringList { "TARGETS", "x-kde-passwordManagerHint" } << 0;
}

void ClipboardAdapterTest::eachCopyAsksItsOwnerOnce()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, requests);
    QFETCH(int, recorded);
    QTemporaryDir dir;
    const QString log = dir.filePath("requests");
    Adapters adapters;
    Recorder recorder;
    auto watcher = adapters.clipboard->CreateClipWatcher([&](const morunata::ClipChange& c) { recorder.Changed(c); });
    Owner owner("text", args + QStringList { "--log", log });
    QVERIFY(owner.Ready());
    QTRY_COMPARE(recorder.notices, 1);
    QTest::qWait(300); // a late request would come now
    QCOMPARE(Requests(log), requests);
    QCOMPARE(recorder.clips.size(), std::size_t(recorded));
}

void ClipboardAdapterTest::nothingIsReadWithoutAWatcher()
{
    QTemporaryDir dir;
    Adapters adapters({ morunata::kMaxClipboardBytes, kShortTimeoutMs });
    auto& clipboard = adapters.clipboard;
    const QString untouched = dir.filePath("untouched");
    Owner owner("never asked for", { "--silent", "--log", untouched });
    QVERIFY(owner.Ready());
    QTest::qWait(300);
    // Asked outside a change notice, the adapters answer without the owner.
    QVERIFY(!morunata::OwnSnapshot().hasText);
    QCOMPARE(morunata::OwnSnapshot().text, std::string());
    QVERIFY(!morunata::OwnSnapshot().ownOffer);
    QVERIFY(!morunata::OwnSnapshot().excluded);

    // A watcher taken down mid-read (STOP while an owner keeps it waiting)
    // ends the read quietly.
    Recorder recorder;
    auto watcher = clipboard->CreateClipWatcher([&](const morunata::ClipChange& c) { recorder.Changed(c); });
    const QString asked = dir.filePath("asked");
    Owner waiting("kept waiting", { "--silent", "--log", asked });
    QVERIFY(waiting.Ready());
    QTRY_COMPARE(Requests(asked), QStringList { "TARGETS" });
    watcher.reset();
    QTest::qWait(kShortTimeoutMs + 500);
    QCOMPARE(recorder.notices, 0);
    QCOMPARE(adapters.reports, std::vector<std::string> {});
    QCOMPARE(Requests(untouched), QStringList {});
}

void ClipboardAdapterTest::recordsEveryCopyOfABurstOnce()
{
    Adapters adapters;
    auto& clipboard = adapters.clipboard;
    Recorder recorder;
    auto watcher = clipboard->CreateClipWatcher([&](const morunata::ClipChange& c) { recorder.Changed(c); });
    std::vector<std::string> copied;
    for (int i = 0; i < 10; ++i) {
        copied.push_back("burst " + std::to_string(i));
        Copy(QByteArray::fromStdString(copied.back()));
        QTest::qWait(50);
    }
    QTRY_COMPARE(recorder.clips.size(), copied.size());
    QCOMPARE(recorder.clips, copied);
    QCOMPARE(adapters.reports, std::vector<std::string> {}); // a copy replaced mid-read is skipped quietly
}

void ClipboardAdapterTest::eachPasteGetsTheNextEntry()
{
    auto clipboard = CreateX11ClipboardSystem();
    Player player { { "1", "2", "3" } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QVERIFY(morunata::OwnSnapshot().ownOffer);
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
    PressKey();
    QProcess first, second;
    for (QProcess* p : { &first, &second })
        p->start("xclip", { "-o", "-selection", "clipboard" });
    QTRY_VERIFY(first.state() == QProcess::NotRunning && second.state() == QProcess::NotRunning);
    QCOMPARE(first.readAllStandardOutput(), QByteArray("2\r\n"));
    QCOMPARE(second.readAllStandardOutput(), QByteArray("2\r\n"));
    QCOMPARE(player.renders, 5);
}

// Reads come to a connection of the program's own, whose thread answers
// them at once with the text the window thread left ready when its event
// loop last went to wait; whatever the window thread handles (here: a click
// that moves the play position) takes that text back, so the next paste
// gets the text as it is now. The reads are judged on the window thread
// afterwards. The targets are answered there too, as Qt answers them.
void ClipboardAdapterTest::aChangeReachesTheVeryNextPaste()
{
    auto clipboard = CreateX11ClipboardSystem();
    Player player { { "first", "second", "third" } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QTest::qWait(50);
    const std::optional<QByteArray> qtTargets = Read("TARGETS");
    QVERIFY(qtTargets && qtTargets->contains("UTF8_STRING"));
    QCOMPARE(PasteWhileIdle("TARGETS"), *qtTargets);
    QCOMPARE(player.renders, 0);
    QLoggingCategory::setFilterRules("morunata.clipboard.paste.debug=true");
    std::vector<QByteArray> got;
    for (std::size_t moved : { 0, 2, 0 }) {
        QTimer::singleShot(0, [&] { player.next = moved; });
        Idle(50);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("answered as it came"));
        got.push_back(PasteWhileIdle());
        Idle(150); // the new offer
    }
    QLoggingCategory::setFilterRules("");
    QCOMPARE(got, (std::vector<QByteArray> { "first\r\n", "third\r\n", "first\r\n" }));
    QCOMPARE(player.renders, 3);
}

void ClipboardAdapterTest::readsThatAreNotPastesDoNotAdvance()
{
    auto clipboard = CreateX11ClipboardSystem();
    Player player { { "first", "second" } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    // This program reading its own offer (as the recorder would) is a peek.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("first\r\n"));
    QCOMPARE(QByteArray::fromStdString(morunata::OwnSnapshot().text), QByteArray("first\r\n"));
    QCOMPARE(player.renders, 0);
    QTest::qWait(50);
    QCOMPARE(Paste(), std::optional<QByteArray>("first\r\n"));
    QCOMPARE(player.renders, 1);
}

void ClipboardAdapterTest::readsNobodyCausedAreNoPastes()
{
    auto clipboard = CreateX11ClipboardSystem();
    Player player { { "first", "second" } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    Requestor eager, late, stale;
    const xcb_timestamp_t beforeOffer = stale.Now();
    server->OfferText();
    // As a program does that reads every new owner at once, and again later,
    // with nobody pressing anything.
    eager.Ask();
    QCOMPARE(eager.Answer(), std::optional<QByteArray>("first\r\n"));
    QTest::qWait(300);
    late.Ask();
    QCOMPARE(late.Answer(), std::optional<QByteArray>("first\r\n"));
    QCOMPARE(player.renders, 0);
    PressKey();
    // A time from before the offer: woken by the owner change, not by the key.
    stale.Ask(beforeOffer);
    QCOMPARE(stale.Answer(), std::optional<QByteArray>("first\r\n"));
    // The reader that read on its own before is known for it now.
    eager.Ask();
    QCOMPARE(eager.Answer(), std::optional<QByteArray>("first\r\n"));
    QCOMPARE(player.renders, 0);
    // A reader with the time of the user's action pastes; so does one with
    // CurrentTime that never read on its own.
    Requestor timed, plain;
    timed.Ask(timed.Now());
    QCOMPARE(timed.Answer(), std::optional<QByteArray>("first\r\n"));
    QCOMPARE(player.renders, 1);
    QTest::qWait(150); // the new offer
    PressKey();
    plain.Ask();
    QCOMPARE(plain.Answer(), std::optional<QByteArray>("second\r\n"));
    QCOMPARE(player.renders, 2);
}

void ClipboardAdapterTest::eagerReaderNeverMovesTheList_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("changeTime");
    // Pastes closer together than the reader's delay: its reads come after
    // the user's keys.
    QTest::addColumn<int>("gapMs");
    QTest::newRow("at once") << 0 << false << 200;
    QTest::newRow("20 ms") << 20 << false << 200;
    QTest::newRow("50 ms") << 50 << false << 200;
    QTest::newRow("20 ms, the owner change's time") << 20 << true << 200;
    QTest::newRow("1 s, pastes in between") << 1000 << false << 300;
}

void ClipboardAdapterTest::eagerReaderNeverMovesTheList()
{
    QFETCH(int, delayMs);
    QFETCH(bool, changeTime);
    QFETCH(int, gapMs);
    QProcess reader;
    reader.start(EAGER_READER,
        QStringList { QString::number(delayMs) } + (changeTime ? QStringList { "--change-time" } : QStringList {}));
    QVERIFY(reader.waitForReadyRead(10000));
    QCOMPARE(reader.readLine().trimmed(), QByteArray("ready"));
    QByteArray reads;

    auto clipboard = CreateX11ClipboardSystem();
    Player player { { "one", "two", "three" } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText(); // PLAY
    // Its first read, with nobody pressing anything in between.
    QTRY_VERIFY_WITH_TIMEOUT((reads += reader.readAll()).contains("read one\r\n"), 5000);
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(gapMs);
        std::optional<QByteArray> text = Paste();
        QVERIFY(text);
        got.push_back(Bytes(*text));
    }
    QTest::qWait(delayMs + 300); // its reads of the last offers
    reads += reader.readAll();
    QCOMPARE(got, (std::vector<std::string> { "one\r\n", "two\r\n", "three\r\n", "one\r\n" }));
    QCOMPARE(player.renders, 4);
    QVERIFY2(reads.count("read ") >= 4, reads.constData());
    reader.kill();
    reader.waitForFinished();
}

void ClipboardAdapterTest::stopEndsThePendingOffer()
{
    auto clipboard = CreateX11ClipboardSystem();
    Player player { { "a", "b" } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    Requestor other;
    server->OfferText();
    QCOMPARE(Paste(), std::optional<QByteArray>("a\r\n"));
    // STOP right after the paste, then a copy in another program: the new
    // offer that was due must not take the clipboard back.
    player.playing = false;
    other.Own();
    QTest::qWait(3 * PasteReofferDelayMs());
    QVERIFY(!morunata::OwnSnapshot().ownOffer);
    QCOMPARE(player.renders, 1);
}

void ClipboardAdapterTest::stoppedServerGivesNoText()
{
    auto clipboard = CreateX11ClipboardSystem();
    Player player { { "kept" } };
    player.playing = false;
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QTest::qWait(50);
    // WORKAROUND: Qt answers a request for a text it does not list with an
    // empty property rather than a refusal, so the paste gets nothing.
    QCOMPARE(Paste().value_or(QByteArray()), QByteArray());
    QVERIFY(morunata::OwnSnapshot().ownOffer);
    // Playing again serves from the same offer.
    player.playing = true;
    QCOMPARE(Paste(), std::optional<QByteArray>("kept\r\n"));
}

void ClipboardAdapterTest::pastesGetTheAnswerQtGives_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("property");
    QTest::addColumn<bool>("timed");
    QTest::newRow("UTF8_STRING") << "UTF8_STRING" << true << false;
    QTest::newRow("UTF8_STRING, the time of the key") << "UTF8_STRING" << true << true;
    QTest::newRow("text/plain;charset=utf-8, the time of the key") << "text/plain;charset=utf-8" << true << true;
    QTest::newRow("text/plain") << "text/plain" << true << false;
    QTest::newRow("no property named") << "UTF8_STRING" << false << false;
    QTest::newRow("Latin-1") << "STRING" << true << false;
}

// A paste gets its text straight from the paste server where it can; the
// answer is the one Qt gives, field for field.
void ClipboardAdapterTest::pastesGetTheAnswerQtGives()
{
    QFETCH(QString, target);
    QFETCH(bool, property);
    QFETCH(bool, timed);
    auto clipboard = CreateX11ClipboardSystem();
    Player player { { "first", "second" } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    Requestor reader;
    server->OfferText();
    QTest::qWait(50);
    PressKey();
    const xcb_timestamp_t time = timed ? reader.Now() : XCB_CURRENT_TIME;
    reader.AskFor(target.toLatin1().constData(), property, time);
    std::optional<Requestor::Notice> notice = reader.FullAnswer();
    QVERIFY(notice);
    QCOMPARE(notice->time, time);
    QCOMPARE(notice->property, property ? std::string("REQUESTOR_TEST") : target.toStdString());
    QCOMPARE(notice->type, target.toStdString());
    QCOMPARE(notice->format, 8);
    QCOMPARE(notice->bytes, QByteArray("first\r\n"));
    QCOMPARE(player.renders, 1);
    // The rest of the paste gets the same text.
    reader.AskFor("UTF8_STRING", true, XCB_CURRENT_TIME);
    notice = reader.FullAnswer();
    QVERIFY(notice);
    QCOMPARE(notice->bytes, QByteArray("first\r\n"));
    QCOMPARE(player.renders, 1);
    // A time from long before the offer took the clipboard: refused.
    reader.AskFor(target.toLatin1().constData(), property, 1);
    notice = reader.FullAnswer();
    QVERIFY(notice);
    QCOMPARE(notice->property, std::string());
    QTest::qWait(150); // the new offer
    QVERIFY(morunata::OwnSnapshot().ownOffer);
    PressKey();
    reader.AskFor(target.toLatin1().constData(), property, 1);
    notice = reader.FullAnswer();
    QVERIFY(notice);
    QCOMPARE(notice->property, std::string());
    QCOMPARE(player.renders, 1);
    QCOMPARE(Paste(), std::optional<QByteArray>("second\r\n"));
}

void ClipboardAdapterTest::textsEitherSideOfTheDirectSizeArriveWhole()
{
    const std::size_t direct = morunata::QtPasteServer::kDirectBytes;
    // With the CR LF the player adds: the largest text sent straight, and
    // the smallest one left to Qt.
    std::string small(direct - 2, 'a');
    std::string large(direct - 1, 'b');
    small[small.size() / 2] = '\0';
    large.front() = 'B';
    auto clipboard = CreateX11ClipboardSystem();
    Player player { { small, large } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QTest::qWait(50);
    QCOMPARE(Paste(), std::optional<QByteArray>(QByteArray::fromStdString(small + "\r\n")));
    QTest::qWait(150);
    QCOMPARE(Paste(), std::optional<QByteArray>(QByteArray::fromStdString(large + "\r\n")));
    QCOMPARE(player.renders, 2);
}

// The answer to a reader that went away comes back as an error; reads after
// it are judged as ever: one that no key preceded moves nothing, a paste
// does.
void ClipboardAdapterTest::aReaderGoneBeforeItsAnswerLeavesPastesWorking()
{
    auto clipboard = CreateX11ClipboardSystem();
    Player player { { "first", "second", "third" } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QTest::qWait(50);
    PressKey();
    Requestor gone;
    gone.AskAndLeave();
    QTRY_COMPARE(player.renders, 1);
    QTest::qWait(150); // the new offer
    QCOMPARE(Read(), std::optional<QByteArray>("second\r\n"));
    QCOMPARE(player.renders, 1);
    QCOMPARE(Paste(), std::optional<QByteArray>("second\r\n"));
    QCOMPARE(player.renders, 2);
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

    auto clipboard = CreateX11ClipboardSystem();
    Recorder recorder;
    auto watcher = clipboard->CreateClipWatcher([&](const morunata::ClipChange& c) { recorder.Changed(c); });
    Copy(big);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.clips.size(), std::size_t { 1 }, 20000);
    QVERIFY(recorder.clips[0] == big.toStdString());

    Player player { { recorder.clips[0], "small" } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QTest::qWait(50);
    std::optional<QByteArray> pasted;
    if (slowPaste) {
        QElapsedTimer t;
        t.start();
        PressKey();
        Peer slow = RunPeer(SLOW_READER, { "300" });
        QCOMPARE(slow.exitCode, 0);
        QVERIFY2(t.elapsed() > PasteReofferDelayMs(), "the transfer ended before the new offer");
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
    auto clipboard = CreateX11ClipboardSystem();
    Recorder recorder;
    Player player { { "a", "b" } };
    auto watcher = clipboard->CreateClipWatcher([&](const morunata::ClipChange& c) { recorder.Changed(c); });
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QTest::qWait(50);
    QCOMPARE(Paste(), std::optional<QByteArray>("a\r\n"));
    // The new offer after the paste is a change notice of its own.
    QTest::qWait(300);
    player.playing = false;
    QTest::qWait(200);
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
    QVERIFY(copyq.Watching());
    const int before = copyq.Count();
    auto clipboard = CreateX11ClipboardSystem();
    Player player { { "1", "2", "3" } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    // copyq takes a copy of the offer without moving the play position.
    QTRY_COMPARE_WITH_TIMEOUT(copyq.Count(), before + 1, 30000);
    QCOMPARE(copyq.Newest(), QByteArray("1\r\n"));
    const std::vector<std::string> expected { "1\r\n", "2\r\n", "3\r\n", "1\r\n" };
    std::vector<std::string> got;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // copyq has read the new offer made after the paste before.
        QTRY_COMPARE_WITH_TIMEOUT(copyq.Newest(), QByteArray::fromStdString(expected[i]), 30000);
        std::optional<QByteArray> text = Paste();
        QVERIFY(text);
        got.push_back(Bytes(*text));
    }
    QCOMPARE(got, expected);
    QCOMPARE(player.renders, 4);
    QVERIFY(player.peeks > 0);
}

void ClipboardAdapterTest::destroyedServerGivesTheClipboardUp()
{
    auto clipboard = CreateX11ClipboardSystem();
    Player player { { "gone" } };
    auto server = clipboard->CreatePasteSession({ [&] { return player.Render(); }, [&] { return player.Peek(); } });
    server->OfferText();
    QTest::qWait(50);
    server.reset();
    QVERIFY(!morunata::OwnSnapshot().ownOffer);
    QCOMPARE(Paste(), std::nullopt);
    QCOMPARE(player.renders, 0);
}

QTEST_MAIN(ClipboardAdapterTest)
#include "clipboard_adapter_test.moc"
