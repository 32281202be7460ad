// The trigger texts the shortcuts portal gets for the settings dialog's keys:
// modifiers by the portal's names, the key by its keysym name.
#include "hotkey/cool_keys.h"
#include "wayland/portal_shortcuts.h"

#include <QtTest>

using namespace morunata;

// Table-driven check of PortalHotKeys::Trigger: trigger() runs once for each row and compares the
// text built from its modifiers and key code.
class PortalTriggerTest : public QObject {
    Q_OBJECT

private slots:
    void trigger_data()
    {
        QTest::addColumn<uint>("modifiers");
        QTest::addColumn<uint>("key");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Ctrl+F1") << uint(MOD_CONTROL_FLAG) << 0x70u << "CTRL+F1";
        QTest::newRow("Shift+Alt+F5") << uint(MOD_SHIFT_FLAG | MOD_ALT_FLAG) << 0x74u << "ALT+SHIFT+F5";
        // Ctrl comes before Shift in the text whatever order the flags are written in, and a
        // letter goes in lower case: 0x41 gives a, not A.
        QTest::newRow("Shift+Ctrl+A") << uint(MOD_SHIFT_FLAG | MOD_CONTROL_FLAG) << 0x41u << "CTRL+SHIFT+a";
        QTest::newRow("Ctrl+keypad 0") << uint(MOD_CONTROL_FLAG) << 0x60u << "CTRL+KP_0";
        QTest::newRow("Ctrl+;") << uint(MOD_CONTROL_FLAG) << 0xBAu << "CTRL+semicolon";
        // A code without a keysym name gives an empty text, not the modifiers alone.
        QTest::newRow("unknown code") << uint(MOD_CONTROL_FLAG) << 0xFFu << "";
        // The low byte of 0x170 is 0x70, the code of F1: a lookup that cut the code to eight bits
        // would give CTRL+F1 here.
        QTest::newRow("beyond the codes") << uint(MOD_CONTROL_FLAG) << 0x170u << "";
    }

    void trigger()
    {
        QFETCH(uint, modifiers);
        QFETCH(uint, key);
        QFETCH(QString, trigger);
        QCOMPARE(PortalHotKeys::Trigger(modifiers, key), trigger);
    }
};

QTEST_APPLESS_MAIN(PortalTriggerTest)
#include "test_native_portal_trigger.moc"
