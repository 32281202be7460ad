// The X11 hot key system on a real X server: grabs made over Qt's own
// connection, presses sent with xdotool while a window of another client has
// the focus, and a second client that holds or takes the same keys.
#include "hot_keys_test_peers.h"
#include "x11/x11_hot_keys.h"
#include "x11/xcb_connection.h"

#include <QtTest>
#include <cstdlib>
#include <xcb/xcb.h>

using morunata::MOD_ALT_FLAG;
using morunata::MOD_CONTROL_FLAG;
using morunata::MOD_SHIFT_FLAG;

namespace {

constexpr int kControlId = 999;
constexpr std::uint32_t kVK_A = 0x41, kVK_F1 = 0x70, kVK_F2 = 0x71, kVK_F5 = 0x74, kVK_F12 = 0x7B, kVK_F24 = 0x87;

std::uint16_t PointerState()
{
    xcb_connection_t* c = morunata::QtXcbConnection();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const std::uint16_t mask = reply ? reply->mask : 0;
    std::free(reply);
    return mask;
}

} // namespace

class HotKeysTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GrabKeyPeer> FFocus;
    std::unique_ptr<X11HotKeys> FKeys;
    QList<int> FFired;

    // Presses keys, then the control combination (Ctrl+F12, always
    // registered): the presses arrive in order, so what fired before the
    // control is all that the keys did.
    QList<int> PressThenControl(const QString& keys)
    {
        FFired.clear();
        if (!keys.isEmpty())
            XdoKey(keys);
        XdoKey(QStringLiteral("ctrl+F12"));
        if (!QTest::qWaitFor([this] { return FFired.contains(kControlId); }, 5000))
            return { -1 };
        FFired.removeAll(kControlId);
        return FFired;
    }

private slots:
    void initTestCase()
    {
        FFocus = GrabKeyPeer::Focus();
        QVERIFY(FFocus->line().startsWith("focused"));
    }

    void init()
    {
        FKeys = std::make_unique<X11HotKeys>();
        FKeys->Attach([this](int id) { FFired << id; });
        QVERIFY(FKeys->Register(kControlId, MOD_CONTROL_FLAG, kVK_F12));
    }

    void cleanup()
    {
        FKeys.reset();
        // Leave both locks off for the next test.
        const std::uint16_t state = PointerState();
        if (state & kLockMask)
            XdoKey("Caps_Lock");
        if (state & X11HotKeys().NumLockMask())
            XdoKey("Num_Lock");
    }

    void pressesReachTheirOwnEntry_data()
    {
        QTest::addColumn<std::uint32_t>("modifiers");
        QTest::addColumn<std::uint32_t>("key");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("locks");
        QTest::newRow("Ctrl+F1") << MOD_CONTROL_FLAG << kVK_F1 << "ctrl+F1"
                                 << "";
        QTest::newRow("Shift+Ctrl+A") << (MOD_SHIFT_FLAG | MOD_CONTROL_FLAG) << kVK_A << "shift+ctrl+a"
                                      << "";
        QTest::newRow("Shift+Alt+F5") << (MOD_SHIFT_FLAG | MOD_ALT_FLAG) << kVK_F5 << "shift+alt+F5"
                                      << "";
        QTest::newRow("NumLock on") << MOD_CONTROL_FLAG << kVK_F1 << "ctrl+F1"
                                    << "Num_Lock";
        QTest::newRow("CapsLock on") << MOD_CONTROL_FLAG << kVK_A << "ctrl+a"
                                     << "Caps_Lock";
        QTest::newRow("both locks on") << MOD_CONTROL_FLAG << kVK_F1 << "ctrl+F1"
                                       << "Num_Lock Caps_Lock";
    }

    void pressesReachTheirOwnEntry()
    {
        QFETCH(std::uint32_t, modifiers);
        QFETCH(std::uint32_t, key);
        QFETCH(QString, keys);
        QFETCH(QString, locks);
        QVERIFY(FKeys->Register(7, modifiers, key));
        QVERIFY(FKeys->Register(8, MOD_CONTROL_FLAG, kVK_F2)); // a neighbour that must stay silent
        for (const QString& lock : locks.split(' ', Qt::SkipEmptyParts))
            QVERIFY(XdoKey(lock));
        if (locks.contains("Num_Lock"))
            QVERIFY2(PointerState() & FKeys->NumLockMask(), "NumLock did not come on");
        if (locks.contains("Caps_Lock"))
            QVERIFY2(PointerState() & kLockMask, "CapsLock did not come on");

        QCOMPARE(PressThenControl(keys), QList<int> { 7 });
        // Another modifier set or another key is not the combination.
        QCOMPARE(PressThenControl("shift+ctrl+alt+F1 F1 ctrl+F3"), QList<int> {});
    }

    void unregisterWithdrawsTheGrab()
    {
        QVERIFY(FKeys->Register(7, MOD_CONTROL_FLAG, kVK_F1));
        QVERIFY(GrabKeyPeer::Grab(kXK_F1, kControlMask)->line() == "refused");
        FKeys->Unregister(7);
        QCOMPARE(PressThenControl("ctrl+F1"), QList<int> {});
        QCOMPARE(GrabKeyPeer::Grab(kXK_F1, kControlMask)->line(), QString("grabbed"));
        FKeys->Unregister(7); // again: nothing left to withdraw
        FKeys->Unregister(12345);
    }

    void refusedWhileAnotherClientHoldsIt_data()
    {
        QTest::addColumn<bool>("numLockVariant");
        QTest::newRow("the plain combination") << false;
        QTest::newRow("only its NumLock variant") << true;
    }

    void refusedWhileAnotherClientHoldsIt()
    {
        QFETCH(bool, numLockVariant);
        const unsigned mask = kControlMask | (numLockVariant ? FKeys->NumLockMask() : 0);
        auto holder = GrabKeyPeer::Grab(kXK_F2, mask);
        QCOMPARE(holder->line(), QString("grabbed"));
        QVERIFY(!FKeys->Register(7, MOD_CONTROL_FLAG, kVK_F2));
        // Whatever variants were grabbed before the refusal are withdrawn.
        const unsigned numLock = FKeys->NumLockMask();
        for (unsigned variant : { 0u, kLockMask, numLock, kLockMask | numLock }) {
            if ((kControlMask | variant) != mask)
                QCOMPARE(GrabKeyPeer::Grab(kXK_F2, kControlMask | variant)->line(), QString("grabbed"));
        }
        QCOMPARE(PressThenControl("ctrl+F2"), QList<int> {});
        holder.reset();
        QVERIFY(FKeys->Register(7, MOD_CONTROL_FLAG, kVK_F2));
        QCOMPARE(PressThenControl("ctrl+F2"), QList<int> { 7 });
    }

    void sameCombinationTwiceKeepsTheFirst()
    {
        QVERIFY(FKeys->Register(7, MOD_CONTROL_FLAG, kVK_F1));
        QVERIFY(!FKeys->Register(8, MOD_CONTROL_FLAG, kVK_F1));
        QCOMPARE(PressThenControl("ctrl+F1"), QList<int> { 7 });
    }

    void keysWithoutAPlaceAreRefused_data()
    {
        QTest::addColumn<std::uint32_t>("key");
        QTest::newRow("no virtual-key entry") << std::uint32_t { 0x0A };
        QTest::newRow("bits above the low byte") << std::uint32_t { 0x170 };
        QTest::newRow("no keycode on this keyboard") << kVK_F24;
        QTest::newRow("none") << std::uint32_t { 0 };
    }

    void keysWithoutAPlaceAreRefused()
    {
        QFETCH(std::uint32_t, key);
        QCOMPARE(GrabKeyPeer::KeyCode(kXK_F24), 0u); // what the last rows rely on
        QVERIFY(!FKeys->Register(7, MOD_CONTROL_FLAG, key));
    }

    void detachWithdrawsEveryGrab()
    {
        QVERIFY(FKeys->Register(7, MOD_CONTROL_FLAG, kVK_F1));
        QVERIFY(FKeys->Register(8, MOD_SHIFT_FLAG | MOD_CONTROL_FLAG, kVK_F2));
        FKeys->Detach();
        QCOMPARE(GrabKeyPeer::Grab(kXK_F1, kControlMask)->line(), QString("grabbed"));
        QCOMPARE(GrabKeyPeer::Grab(kXK_F2, kShiftMask | kControlMask)->line(), QString("grabbed"));
        QCOMPARE(GrabKeyPeer::Grab(kXK_F1, kControlMask | FKeys->NumLockMask())->line(), QString("grabbed"));
    }

    void followsAChangedKeyboardMap()
    {
        QVERIFY(FKeys->Register(7, MOD_CONTROL_FLAG, kVK_F1));
        const unsigned f1 = GrabKeyPeer::KeyCode(kXK_F1), f11 = GrabKeyPeer::KeyCode(kXK_F11);
        QVERIFY(f1 && f11);
        // Swap F1 and F11: Ctrl+F1 now comes from the other key.
        QVERIFY(GrabKeyPeer::Remap(f1, kXK_F11) && GrabKeyPeer::Remap(f11, kXK_F1));
        // The control press comes after the map's change notices: once it
        // is in, the grabs have followed the map.
        QCOMPARE(PressThenControl(""), QList<int> {});
        const QList<int> fired = PressThenControl("ctrl+F1");
        QVERIFY(GrabKeyPeer::Remap(f1, kXK_F1) && GrabKeyPeer::Remap(f11, kXK_F11));
        QCOMPARE(fired, QList<int> { 7 });
        // Back on the old map: the grab is on the old key again, and the key
        // it held meanwhile is free.
        QCOMPARE(PressThenControl(""), QList<int> {});
        QCOMPARE(PressThenControl("ctrl+F1"), QList<int> { 7 });
        QCOMPARE(GrabKeyPeer::Grab(kXK_F11, kControlMask)->line(), QString("grabbed"));
    }
};

QTEST_MAIN(HotKeysTest)
#include "hot_keys_test.moc"
