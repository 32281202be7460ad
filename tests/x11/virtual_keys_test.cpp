// The virtual-key table: Qt keys, X keysyms and key names agree with the
// system's key numbering in both directions.
#include "app/main_form.h"
#include "common/virtual_keys.h"
#include "settings/shortcut.h"

#include <QtTest>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

using namespace morunata;

// Checks the key table by lookups in opposite directions: code to Qt key and back, keysym to code,
// and code to name and back. The table-driven tests pin chosen values, while the two loops walk
// the code range so that an entry added later is covered too. A shortcut is one number, with the
// key code in the low byte and the modifiers above it: 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
class VirtualKeysTest : public QObject {
    Q_OBJECT

private slots:
    void menuShortcuts_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Ctrl+O") << int(kShortCutOpen) << QKeySequence(Qt::CTRL | Qt::Key_O);
        QTest::newRow("Ctrl+Ins") << int(kShortCutRecord) << QKeySequence(Qt::CTRL | Qt::Key_Insert);
        QTest::newRow("Alt+BkSp") << int(kShortCutPlay) << QKeySequence(Qt::ALT | Qt::Key_Backspace);
        QTest::newRow("Ctrl+Del") << int(kShortCutStop) << QKeySequence(Qt::CTRL | Qt::Key_Delete);
        QTest::newRow("Shift+F3") << int(kShortCutFLDR) << QKeySequence(Qt::SHIFT | Qt::Key_F3);
        // All three modifiers at once: 0x2000 + 0x4000 + 0x8000 + 0x41 for A gives 0xE041.
        QTest::newRow("Shift+Ctrl+Alt+A") << 0xE041 << QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::ALT | Qt::Key_A);
        QTest::newRow("keypad 7") << 0x4067
                                  << QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_7));
        // A modifier without a key, like a code the table does not know, must give an empty
        // sequence rather than a bare Ctrl.
        QTest::newRow("no key") << 0x4000 << QKeySequence();
        QTest::newRow("unknown code") << 0x40FF << QKeySequence();
    }
    void menuShortcuts()
    {
        QFETCH(int, value);
        QFETCH(QKeySequence, keys);
        QCOMPARE(ShortCutToQt(static_cast<TShortCut>(value)), keys);
        // An empty sequence has no first combination to convert, and the value it came from cannot
        // be recovered, so those rows are tested one way only.
        if (!keys.isEmpty())
            QCOMPARE(int(ShortCutFromQt(keys[0])), value);
    }

    // Every code with a Qt key comes back from it; the two Windows keys share
    // Qt's one Meta key and the left one wins.
    void everyQtKeyRoundTrips()
    {
        int checked = 0;
        for (int vk = 0; vk < 256; ++vk) {
            const VirtualKey* key = FindVirtualKey(static_cast<std::uint8_t>(vk));
            if (!key || key->qtKey == 0)
                continue;
            QCOMPARE(int(key->vk), vk);
            // Keypad digits have the same Qt key as the main row: Key_7 stands for both 0x37 and
            // 0x67. The flag tells the lookup which of the two is meant.
            const bool keypad = vk >= 0x60 && vk <= 0x6F;
            const VirtualKey* back = FindVirtualKeyByQtKey(key->qtKey, keypad);
            QVERIFY2(back, qPrintable(QString::number(vk, 16)));
            QCOMPARE(int(back->vk), vk == 0x5C ? 0x5B : vk);
            ++checked;
        }
        // Keeps the test from passing on an empty or mostly unfilled table, where the loop would
        // skip nearly every code.
        QVERIFY(checked > 100);
    }

    // Qt names a key by the character it produced, so Shift+1 arrives as an exclamation mark. The
    // conversion has to lead back to the key itself, 0x31, with Shift kept as 0x2000. The keypad
    // flag separates the two asterisks: 0x6A on the keypad, Shift+8 on the main keys.
    void keysFromQt_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("value");
        QTest::newRow("Shift+1 arrives as !") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 0x2031;
        QTest::newRow("Shift+Tab arrives as Backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 0x2009;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0x0D;
        QTest::newRow("keypad * is Num *") << int(Qt::Key_Asterisk) << int(Qt::KeypadModifier) << 0x6A;
        QTest::newRow("main * is Shift+8") << int(Qt::Key_Asterisk) << int(Qt::ShiftModifier) << 0x2038;
        // The keypad flag alone must not force a keypad code: Home keeps its ordinary 0x24.
        QTest::newRow("keypad Home without NumLock") << int(Qt::Key_Home) << int(Qt::KeypadModifier) << 0x24;
        QTest::newRow("main minus") << int(Qt::Key_Minus) << int(Qt::ControlModifier) << 0x40BD;
        QTest::newRow("Meta is not a modifier of ours") << int(Qt::Key_F5) << int(Qt::MetaModifier) << 0x74;
        // An unknown key gives plain 0, and the Ctrl held with it is dropped; 0x4000 would look
        // like a shortcut.
        QTest::newRow("no such key") << int(Qt::Key_Yacute) << int(Qt::ControlModifier) << 0;
    }
    void keysFromQt()
    {
        QFETCH(int, qtKey);
        QFETCH(int, modifiers);
        QFETCH(int, value);
        QKeyCombination combination(Qt::KeyboardModifiers(modifiers), static_cast<Qt::Key>(qtKey));
        QCOMPARE(int(ShortCutFromQt(combination)), value);
    }

    void keysyms_data()
    {
        QTest::addColumn<uint>("keysym");
        QTest::addColumn<int>("vk");
        QTest::newRow("a") << uint(XK_a) << 0x41;
        QTest::newRow("A with Shift") << uint(XK_A) << 0x41;
        QTest::newRow("F1") << uint(XK_F1) << 0x70;
        QTest::newRow("keypad 0") << uint(XK_KP_0) << 0x60;
        QTest::newRow("Insert") << uint(XK_Insert) << 0x2D;
        QTest::newRow("semicolon") << uint(XK_semicolon) << 0xBA;
        QTest::newRow("mute") << uint(XF86XK_AudioMute) << 0xAD;
        QTest::newRow("right shift") << uint(XK_Shift_R) << 0xA1;
        // In this column -1 stands for a null result, which no real code can equal.
        QTest::newRow("none") << uint(0) << -1;
        QTest::newRow("unknown") << uint(XK_Greek_alpha) << -1;
    }
    void keysyms()
    {
        QFETCH(uint, keysym);
        QFETCH(int, vk);
        const VirtualKey* key = FindVirtualKeyByKeysym(keysym);
        QCOMPARE(key ? int(key->vk) : -1, vk);
        // An entry holds a single keysym, so the way back from 0x41 yields XK_a even when XK_A was
        // looked up; that one row is excused.
        if (key)
            QCOMPARE(FindVirtualKey(key->vk)->keysym == keysym || keysym == XK_A, true);
    }

    void names_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("VK_OEM_1") << 0xBA << ";";
        QTest::newRow("VK_OEM_PLUS") << 0xBB << "=";
        QTest::newRow("VK_OEM_COMMA") << 0xBC << ",";
        QTest::newRow("VK_MULTIPLY") << 0x406A << "Ctrl+Num *";
        QTest::newRow("VK_PAUSE") << 0x13 << "Pause";
        QTest::newRow("VK_SNAPSHOT") << 0x2C << "Print Screen";
        QTest::newRow("VK_CAPITAL") << 0x14 << "Caps Lock";
        QTest::newRow("VK_SHIFT") << 0x10 << "Shift";
        QTest::newRow("VK_CONTROL") << 0x4011 << "Ctrl+Ctrl";
        QTest::newRow("VK_MENU") << 0x12 << "Alt";
        QTest::newRow("VK_APPS") << 0x5D << "Application";
        QTest::newRow("VK_LWIN") << 0x5B << "Left Windows";
        QTest::newRow("fixed table first") << 0x2070 << "Shift+F1";
        // A code without a name gives an empty text, not a dangling "Ctrl+"; namesReadBack relies
        // on this to skip such codes.
        QTest::newRow("no name") << 0x4007 << "";
    }
    void names()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        const LinuxKeyNames names;
        QCOMPARE(QString::fromStdString(ShortCutToText(static_cast<TShortCut>(value), names)), text);
    }

    // A name written for a hot key reads back as the same key, except where
    // the left and right keys share the generic key's name.
    void namesReadBack()
    {
        const LinuxKeyNames names;
        for (int vk = 1; vk < 256; ++vk) {
            const TShortCut value = static_cast<TShortCut>(scCtrl | vk);
            const std::string text = ShortCutToText(value, names);
            if (text.empty())
                continue;
            const TShortCut back = TextToShortCut(text, names);
            // These codes may read back as another key with the same name, so they only have to
            // give some key. A right-hand key such as 0xA1 is not excused: if it has a name, that
            // name must lead back to it exactly.
            const bool shared = vk == 0xA0 || vk == 0xA2 || vk == 0xA4 || (vk >= 0x60 && vk <= 0x69);
            if (!shared)
                QVERIFY2(back == value, text.c_str());
            else
                QVERIFY2(back != 0, text.c_str());
        }
    }
};

// A core application without a GUI is enough here, since key sequences and table lookups need no
// display.
QTEST_GUILESS_MAIN(VirtualKeysTest)
#include "virtual_keys_test.moc"
