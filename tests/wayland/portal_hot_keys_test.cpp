// The session's hot keys on a Wayland desktop, against a portal of the test
// (peers/fake_portal) on a private session bus and a real X server: the
// portal is asked without holding up the start; where it never answers,
// refuses the session or the binding, or has no backend, the keys fall back
// to X key grabs and the settings dialog says so; where it binds only some
// keys, the dialog names what it bound and what is left to bind in the
// desktop's settings.
#include "../x11/hot_keys_test_peers.h"
#include "app/conf_form.h"
#include "ui/conf_dialog.h"
#include "app/session_hot_keys.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QtTest>

using namespace morunata;

namespace {

// The keys of the dialog's record and play rows as TCoolKeys registers them.
struct RowKey {
    TShiftState shift = 0;
    std::uint16_t key = 0;
};

RowKey KeyOf(TShortCut shortcut)
{
    RowKey k;
    ShortCutToKey(shortcut, k.key, k.shift);
    return k;
}

// The portal ends when its input does.
struct EndPortal {
    void operator()(QProcess* portal) const
    {
        portal->closeWriteChannel();
        if (!portal->waitForFinished(5000))
            portal->kill();
        portal->waitForFinished(1000);
        delete portal;
    }
};
using Portal = std::unique_ptr<QProcess, EndPortal>;

QString NoteOf(const ConfDialog& dialog)
{
    return dialog.note() && !dialog.note()->isHidden() ? dialog.note()->text() : QString();
}

} // namespace

class PortalHotKeysTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GrabKeyPeer> FFocus;

    Portal StartPortal(const QString& mode)
    {
        Portal portal(new QProcess);
        portal->start(QStringLiteral(FAKE_PORTAL), { mode });
        if (!portal->waitForReadyRead(5000) || portal->readLine().trimmed() != "ready")
            return nullptr;
        return portal;
    }

private slots:
    void initTestCase()
    {
        // Only its presence matters here: the clipboard is not part of this.
        qputenv("WAYLAND_DISPLAY", "wayland-morunata-test");
        FFocus = GrabKeyPeer::Focus();
        QVERIFY(FFocus->line().startsWith("focused"));
    }

    void fallsBackToKeyGrabsAndSaysSo_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("a portal that never answers") << "silent";
        QTest::newRow("a portal that refuses the session") << "refuse";
        QTest::newRow("a portal with no backend for the desktop") << "fail";
        QTest::newRow("a desktop that refuses to bind") << "discard";
    }

    void fallsBackToKeyGrabsAndSaysSo()
    {
        QFETCH(QString, mode);
        Portal portal = StartPortal(mode);
        QVERIFY(portal);
        ConfDialog dialog;
        dialog.SetChecked(rowRecord, true);

        QElapsedTimer start;
        start.start();
        std::unique_ptr<HotKeySystem> system = CreateSessionHotKeys(dialog);
        int fired = 0;
        const RowKey record = KeyOf(kDefaultRecordKey);
        TCoolKeys keys(*system);
        QVERIFY(keys.AddKey(record.shift, record.key, [&] { ++fired; }) != -1);
        // The start goes on at once, whatever the portal does.
        QVERIFY2(start.elapsed() < 200, qPrintable(QString::number(start.elapsed())));

        QTRY_VERIFY_WITH_TIMEOUT(NoteOf(dialog).contains("X11 program"), 5000);
        QVERIFY(NoteOf(dialog).contains("\"morunata record\""));
        QVERIFY(XdoKey(QStringLiteral("ctrl+F1")));
        QTRY_COMPARE(fired, 1);
    }

    void namesWhatTheDesktopBoundAndWhatItDidNot_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("the desktop answers with the keys") << "bind";
        QTest::newRow("the desktop reports the keys, then answers with a failure") << "changed";
    }

    void namesWhatTheDesktopBoundAndWhatItDidNot()
    {
        QFETCH(QString, mode);
        Portal portal = StartPortal(mode);
        QVERIFY(portal);
        ConfDialog dialog;
        dialog.SetChecked(rowRecord, true);
        dialog.SetChecked(rowPlay, true);
        std::unique_ptr<HotKeySystem> system = CreateSessionHotKeys(dialog);
        int recorded = 0, played = 0;
        const RowKey record = KeyOf(kDefaultRecordKey), play = KeyOf(kDefaultPlayKey);
        TCoolKeys keys(*system);
        QVERIFY(keys.AddKey(record.shift, record.key, [&] { ++recorded; }) != -1);
        QVERIFY(keys.AddKey(play.shift, play.key, [&] { ++played; }) != -1);

        QTRY_VERIFY_WITH_TIMEOUT(!NoteOf(dialog).isEmpty(), 5000);
        const QString note = NoteOf(dialog);
        QVERIFY2(note.contains("The desktop bound: ClipRecording Ctrl+F1."), qPrintable(note));
        QVERIFY2(note.contains("no key for ClipPlaying"), qPrintable(note));
        QVERIFY2(!note.contains("ClipStopping"), qPrintable(note));
        QVERIFY2(note.contains("keyboard shortcut settings"), qPrintable(note));
        // Both went with their preferred triggers.
        const QByteArray calls = portal->readAll();
        QVERIFY2(calls.contains("asked record CTRL+F1") && calls.contains("asked play CTRL+F2"), calls.constData());

        // The desktop's press comes through the portal; no X grab is made.
        portal->write("press record\n");
        QTRY_COMPARE(recorded, 1);
        QVERIFY(XdoKey(QStringLiteral("ctrl+F2")));
        portal->write("press record\n");
        QTRY_COMPARE(recorded, 2);
        QCOMPARE(played, 0);
    }

    // The program names itself to the portal before anything else; and on a
    // desktop that binds a session only once (GNOME), keys changed after a
    // binding go with a new session rather than fall back to X grabs.
    void registersItsIdAndBindsChangedKeysInANewSession()
    {
        Portal portal = StartPortal(QStringLiteral("once"));
        QVERIFY(portal);
        ConfDialog dialog;
        dialog.SetChecked(rowRecord, true);
        std::unique_ptr<HotKeySystem> system = CreateSessionHotKeys(dialog);
        int recorded = 0, played = 0;
        const RowKey record = KeyOf(kDefaultRecordKey), play = KeyOf(kDefaultPlayKey);
        TCoolKeys keys(*system);
        QVERIFY(keys.AddKey(record.shift, record.key, [&] { ++recorded; }) != -1);
        QTRY_VERIFY_WITH_TIMEOUT(NoteOf(dialog).contains("The desktop bound: ClipRecording Ctrl+F1."), 5000);

        dialog.SetChecked(rowPlay, true);
        QVERIFY(keys.AddKey(play.shift, play.key, [&] { ++played; }) != -1);
        QByteArray calls;
        QTRY_VERIFY_WITH_TIMEOUT((calls += portal->readAll()).count("CreateSession") == 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(NoteOf(dialog).contains("no key for ClipPlaying"), 5000);
        QVERIFY2(NoteOf(dialog).contains("The desktop bound: ClipRecording Ctrl+F1."), qPrintable(NoteOf(dialog)));
        QVERIFY2(!NoteOf(dialog).contains("X11 program"), qPrintable(NoteOf(dialog)));
        QVERIFY2(calls.startsWith("Register\napp id " MORUNATA_APP_ID "\n"), calls.constData());

        // The new session's press comes through; no X grab is made.
        portal->write("press record\n");
        QTRY_COMPARE(recorded, 1);
        QVERIFY(XdoKey(QStringLiteral("ctrl+F2")));
        portal->write("press record\n");
        QTRY_COMPARE(recorded, 2);
        QCOMPARE(played, 0);
    }
};

QTEST_MAIN(PortalHotKeysTest)
#include "portal_hot_keys_test.moc"
