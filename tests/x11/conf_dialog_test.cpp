// The hot key settings dialog as the program puts it together: the real
// main window and its logic, the real X11 hot keys, the real dialog and
// TConfForm, on a real X server. Presses come from xdotool while a window of
// another client has the focus; a second client holds keys to make refusals
// real. Every test starts from a program folder of its own.
#include "app/conf_form.h"
#include "app/main_form.h"
#include "common/virtual_keys.h"
#include "hot_keys_test_peers.h"
#include "settings/restore.h"
#include "ui/conf_dialog.h"
#include "ui/hot_key_edit.h"
#include "ui/main_window.h"
#include "x11/x11_clipboard.h"
#include "x11/x11_hot_keys.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

using namespace morunata;

namespace {

// The captions the state label shows after each command; tests compare against them to tell which
// handler ran. The stopping text is also what a fresh program shows, so it doubles as the sign
// that a press had no effect.
const QString kStopping = QStringLiteral("NOW STOPPING...");
const QString kRecording = QStringLiteral("NOW RECORDING...");
const QString kPlaying = QStringLiteral("NOW PLAYING...");

// The program from start-up to its end, wired as main() wires it.
struct Program {
    // Declaration order matters here: the form takes references to the window and the clipboard,
    // and the settings logic to the dialog and the hot keys, so each must be built earlier and
    // destroyed later than its user.
    MainWindow window;
    std::unique_ptr<ClipboardSystem> clipboard = CreateX11ClipboardSystem();
    TMainForm form { window, *clipboard };
    X11HotKeys hotKeys;
    ConfDialog dialog { &window };
    // The three handlers stand in row order: record, play, stop. They capture this, so a Program
    // has to stay where it was built.
    TConfForm conf { dialog, hotKeys,
        { [this] { form.StartRecording(); }, [this] { form.StartPlaying(); }, [this] { form.StopTransport(); } } };

    // Each logic object is attached to its view before its FormCreate runs. Once the constructor
    // is done, the stored settings are in force: with two rows switched on in Restore.ini, two
    // keys are already registered.
    Program()
    {
        window.attach(&form);
        form.FormCreate();
        dialog.attach(&conf);
        conf.FormCreate();
        window.setConfHandler([this] { dialog.ShowModal(); });
        window.show();
    }
    // Runs while all members are still alive, so both FormDestroy calls can use their views and
    // the hot keys. Tests that look at the saved settings let the Program go out of scope first
    // and read the file afterwards.
    ~Program()
    {
        conf.FormDestroy();
        form.FormDestroy();
    }
    // Finds the label by its object name and uses the result unchecked, so the name here must
    // follow the one in the main window.
    QString status() const { return window.findChild<QLabel*>("pnlState")->text(); }
    QCheckBox* check(ConfRow row) const { return dialog.checkBox(row); }
    HotKeyEdit* edit(ConfRow row) const { return dialog.hotKeyEdit(row); }
};

std::string ReadFile(const QString& path)
{
    // A file that cannot be opened gives an empty string, so a missing Restore.ini shows up as a
    // failed search in the caller.
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const QString& path, const std::string& text)
{
    // Replaces any earlier content. The temporary stream is closed at the end of the statement, so
    // the file is complete before a Program is built on it.
    std::ofstream(path.toStdString()) << text;
}

// The keys of one section, in file order.
QStringList SectionKeys(const std::string& ini, const QString& section)
{
    QStringList keys;
    // Every header line sets this anew: "[ConfForm]" switches it on when that section is wanted,
    // and the next header switches it off. A line "chkPlay=1" in between adds "chkPlay".
    bool inside = false;
    for (const QString& line : QString::fromStdString(ini).split('\n')) {
        const QString l = line.trimmed();
        if (l.startsWith('['))
            inside = l == '[' + section + ']';
        else if (inside && l.contains('='))
            keys << l.section('=', 0, 0);
    }
    return keys;
}

bool ErrorBoxShown()
{
    // Only boxes that are visible count; one that has been closed but not yet deleted is passed
    // over.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            return true;
    }
    return false;
}

} // namespace

// The focus peer, the control registry and the key names last for the whole run, while the home
// folder is replaced before each test and each data row. The tests build their own Program on that
// folder, after writing Restore.ini if they need stored settings.
class ConfDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GrabKeyPeer> FFocus;
    std::unique_ptr<X11HotKeys> FControl;
    bool FControlFired = false;
    std::unique_ptr<QTemporaryDir> FHome;
    LinuxKeyNames FNames;

    QString IniPath() const { return FHome->filePath("Restore.ini"); }

    // Presses keys in the other client's window, then a control combination
    // held by a registry of the test's own: once the control is in, every
    // press before it has been handled.
    bool Press(const QString& keys)
    {
        // Cleared before anything is sent, as the flag left over from an earlier call would end
        // the wait at once.
        FControlFired = false;
        XdoKey(keys);
        XdoKey(QStringLiteral("ctrl+F12"));
        // The wait runs the event loop, which is what lets the hot key handlers fire. The result
        // is false if the control has not arrived within five seconds, so callers wrap the call in
        // QVERIFY.
        return QTest::qWaitFor([this] { return FControlFired; }, 5000);
    }

    // Runs the dialog modally; `inside` works the open dialog and must close
    // it. Returns the dialog's result.
    int RunDialog(Program& p, const std::function<void()>& inside)
    {
        // ShowModal blocks, so the work is queued first and runs from the dialog's own event loop.
        // The captured references stay valid because this function does not return before the
        // dialog closes.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(p.dialog.isVisible());
            inside();
            // A failed check in `inside` returns from that function only, so control still comes
            // back here with the dialog open.
            if (p.dialog.isVisible())
                p.dialog.reject(); // a failed check inside must not hang the test
        });
        return p.dialog.ShowModal();
    }

    // Types a combination into a hot key box with the real keyboard.
    void TypeInto(Program& p, HotKeyEdit* edit, const QString& keys)
    {
        p.dialog.activateWindow();
        edit->setFocus();
        // The real keyboard goes to whichever window has the focus, so the press must wait until
        // both the dialog is active and the box is focused.
        QTRY_VERIFY(edit->hasFocus() && QApplication::activeWindow() == &p.dialog);
        // The old text is the only mark of a change. Typing the combination already shown would
        // therefore wait the full three seconds and then carry on.
        const QString before = edit->text();
        XdoKey(keys);
        // A press that the box refuses leaves the text as it was; the caller checks.
        (void)QTest::qWaitFor([&] { return edit->text() != before; }, 3000);
    }

private slots:
    void initTestCase()
    {
        InstallKeyNames(&FNames);
        FFocus = GrabKeyPeer::Focus();
        // The peer must have reported its focus before any press is sent, otherwise the keys could
        // land in some other window.
        QVERIFY(FFocus->line().startsWith("focused"));
        FControl = std::make_unique<X11HotKeys>();
        FControl->Attach([this](int) { FControlFired = true; });
        // Without this registration every Press would time out, so a refusal ends the run here.
        // The program's own rows must not use this combination.
        QVERIFY(FControl->Register(1, MOD_CONTROL_FLAG, 0x7B)); // Ctrl+F12
    }

    void cleanupTestCase()
    {
        FControl.reset();
        // The key names are installed by pointer, so they are taken out before the member they
        // point to goes away.
        InstallKeyNames(nullptr);
    }

    void init()
    {
        // The new folder is made before the old one is deleted, and cleanup has already shut the
        // store that used the old one.
        FHome = std::make_unique<QTemporaryDir>();
        // The path from QTemporaryDir has no slash at its end, so one is added to make it a folder
        // prefix; IniPath must name the same file.
        InitFormStore(FHome->path().toStdString() + "/");
    }

    void cleanup() { ShutdownFormStore(); }

    void firstStartIsTheDesign()
    {
        Program p;
        QCOMPARE(p.dialog.windowTitle(), QString::fromUtf8("モルナタ"));
        QVERIFY(!p.dialog.isVisible());
        QCOMPARE(p.conf.Keys()->Count(), 0);
        QCOMPARE(p.dialog.Stored().Left(), 411);
        QCOMPARE(p.dialog.Stored().Top(), 198);
        QCOMPARE(p.dialog.size(), QSize(204, 310));
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(p.dialog.minimumSize(), p.dialog.maximumSize());
        const Qt::WindowFlags flags = p.dialog.windowFlags();
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint)));
        QCOMPARE(p.dialog.font().family(), QString("IPAGothic"));
        QCOMPARE(p.dialog.font().pixelSize(), 13);

        // Both arrays are indexed by ConfRow, so their entries must keep the order record, play,
        // stop.
        const char* titles[] = { " ClipRecording ", " ClipPlaying ", " ClipStopping(?) " };
        const char* texts[] = { "Ctrl+F1", "Ctrl+F2", "Ctrl+F3" };
        for (ConfRow row : { rowRecord, rowPlay, rowStop }) {
            auto* group = qobject_cast<QGroupBox*>(p.check(row)->parentWidget());
            QCOMPARE(group->title(), QString(titles[row]));
            // Rows are 88 pixels apart: the tops are 8, 96 and 184. With a height of 81 that
            // leaves gaps of 7, and the last group ends at 265, above the buttons at 280.
            QCOMPARE(group->geometry(), QRect(5, 8 + 88 * row, 193, 81));
            QCOMPARE(p.check(row)->text(), QString("use HotKey"));
            QVERIFY(!p.check(row)->isChecked());
            QCOMPARE(p.check(row)->geometry(), QRect(16, 24, 97, 17));
            QCOMPARE(p.edit(row)->text(), QString(texts[row]));
            QCOMPARE(p.edit(row)->geometry(), QRect(40, 48, 137, 18));
        }
        QCOMPARE(p.dialog.applyButton()->geometry(), QRect(5, 280, 75, 25));
        QCOMPARE(p.dialog.cancelButton()->geometry(), QRect(122, 280, 75, 25));
        QVERIFY(p.dialog.applyButton()->isDefault());
        QVERIFY(!p.dialog.applyButton()->icon().isNull() && !p.dialog.cancelButton()->icon().isNull());
        // Tab order as designed.
        QList<QWidget*> expected { p.check(rowRecord), p.edit(rowRecord), p.check(rowPlay), p.edit(rowPlay),
            p.check(rowStop), p.edit(rowStop), p.dialog.applyButton(), p.dialog.cancelButton() };
        QList<QWidget*> tabbed;
        // Widgets that Tab skips, such as containers, are left out. The chain is a ring, so with
        // too few stops the walk comes round and adds the first ones again, which the comparison
        // then reports.
        for (QWidget* w = expected.first(); tabbed.size() < expected.size(); w = w->nextInFocusChain()) {
            if (w->focusPolicy() & Qt::TabFocus)
                tabbed << w;
        }
        QCOMPARE(tabbed, expected);

        // Nothing is registered, so the keys go to the focused program.
        QVERIFY(Press("ctrl+F1 ctrl+F2"));
        QCOMPARE(p.status(), kStopping);
    }

    void applyMakesTheKeysWorkEverywhere()
    {
        Program p;
        // Through the menu command, as the user opens it.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(p.dialog.isVisible());
            QTest::mouseClick(p.check(rowRecord), Qt::LeftButton);
            // Uses the real keyboard, unlike the simulated clicks around it, so the path from the
            // X server to the box is covered as well.
            TypeInto(p, p.edit(rowStop), "shift+alt+F9");
            QCOMPARE(p.edit(rowStop)->text(), QString("Shift+Alt+F9"));
            QTest::mouseClick(p.check(rowStop), Qt::LeftButton);
            QTest::mouseClick(p.dialog.applyButton(), Qt::LeftButton);
        });
        // Returns only when the dialog has closed, so the checks below see the finished result.
        p.window.findChild<QAction*>("mnuConf")->trigger();
        QCOMPARE(p.dialog.ModalResult(), mrOk);
        QVERIFY(!p.dialog.isVisible());
        QCOMPARE(p.conf.Keys()->Count(), 2);

        QVERIFY(Press("ctrl+F1"));
        QCOMPARE(p.status(), kRecording);
        QVERIFY(Press("ctrl+F2")); // the play row is off
        QCOMPARE(p.status(), kRecording);
        QVERIFY(Press("shift+alt+F9"));
        // The status was recording just before, so the stopping text here proves that the newly
        // typed key works, not merely that nothing happened.
        QCOMPARE(p.status(), kStopping);

        // APPLY without changes registers the same keys again.
        QCOMPARE(RunDialog(p, [&] { QTest::keyClick(&p.dialog, Qt::Key_Return); }), mrOk);
        // Return reached the default button, APPLY. The last status was stopping, so the change to
        // recording shows the key was registered again.
        QVERIFY(Press("ctrl+F1"));
        QCOMPARE(p.status(), kRecording);
    }

    void cancelRestoresAllSixControls_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("CANCEL") << false;
        QTest::newRow("Esc") << true;
    }

    void cancelRestoresAllSixControls()
    {
        QFETCH(bool, byEscape);
        // No hkRecord or hkPlay is given, so the rows fall back to their default combinations,
        // Ctrl+F1 and Ctrl+F2.
        WriteFile(IniPath(), "[ConfForm]\nchkRecord=1\nchkPlay=1\n");
        Program p;
        QCOMPARE(p.conf.Keys()->Count(), 2);
        const int result = RunDialog(p, [&] {
            QCOMPARE(p.conf.Keys()->Count(), 0); // nothing works while it is open
            QVERIFY(Press("ctrl+F1"));
            QCOMPARE(p.status(), kStopping);
            for (ConfRow row : { rowRecord, rowPlay, rowStop }) {
                // Flips every box, from on, on, off to off, off, on, so that each of the six
                // controls differs from its stored state before the dialog is cancelled.
                QTest::mouseClick(p.check(row), Qt::LeftButton);
                p.edit(row)->setFocus();
                QTest::keyClick(p.edit(row), Qt::Key_F7, Qt::ShiftModifier | Qt::ControlModifier);
            }
            QCOMPARE(p.edit(rowPlay)->text(), QString("Shift+Ctrl+F7"));
            // Escape is sent to the hot key box, not to the dialog, so the box must let it through
            // instead of taking it as a combination.
            if (byEscape)
                QTest::keyClick(p.edit(rowStop), Qt::Key_Escape);
            else
                QTest::mouseClick(p.dialog.cancelButton(), Qt::LeftButton);
        });
        QCOMPARE(result, mrCancel);
        const bool checked[] = { true, true, false };
        const char* texts[] = { "Ctrl+F1", "Ctrl+F2", "Ctrl+F3" };
        for (ConfRow row : { rowRecord, rowPlay, rowStop }) {
            QCOMPARE(p.check(row)->isChecked(), checked[row]);
            QCOMPARE(p.edit(row)->text(), QString(texts[row]));
        }
        // Play is tried before record so that each press has to change the status: stopping, then
        // playing, then recording.
        QVERIFY(Press("ctrl+F2"));
        QCOMPARE(p.status(), kPlaying);
        QVERIFY(Press("ctrl+F1"));
        QCOMPARE(p.status(), kRecording);
    }

    void settingsSurviveARestart()
    {
        {
            Program p;
            RunDialog(p, [&] {
                QTest::mouseClick(p.check(rowStop), Qt::LeftButton);
                p.edit(rowStop)->setFocus();
                QTest::keyClick(p.edit(rowStop), Qt::Key_F9, Qt::ShiftModifier | Qt::AltModifier);
                QTest::mouseClick(p.check(rowRecord), Qt::LeftButton);
                // Return goes to a check box, so this also needs the default button to pick it up
                // from there.
                QTest::keyClick(p.check(rowRecord), Qt::Key_Return);
            });
        }
        const std::string ini = ReadFile(IniPath());
        // Compares names and order: the four position entries come first, then a combination and
        // its switch for each row.
        QCOMPARE(SectionKeys(ini, "ConfForm"),
            QStringList({ "ConfForm_Top", "ConfForm_Left", "ConfForm_Width", "ConfForm_Height", "hkRecord", "chkRecord",
                "hkPlay", "chkPlay", "hkStop", "chkStop" }));
        QVERIFY(ini.find("hkStop=Shift+Alt+F9") != std::string::npos);
        QVERIFY(ini.find("chkStop=1") != std::string::npos);

        // Starts on the same folder, as init does not run again within a test, and so reads what
        // the first program left.
        Program again;
        QVERIFY(again.check(rowRecord)->isChecked() && !again.check(rowPlay)->isChecked());
        QVERIFY(again.check(rowStop)->isChecked());
        QCOMPARE(again.edit(rowStop)->text(), QString("Shift+Alt+F9"));
        QVERIFY(Press("ctrl+F1"));
        QCOMPARE(again.status(), kRecording);
        QVERIFY(Press("shift+alt+F9"));
        QCOMPARE(again.status(), kStopping);
    }

    void aKeyHeldByAnotherProgramSwitchesItsRowOff()
    {
        WriteFile(IniPath(), "[ConfForm]\nchkRecord=1\nchkPlay=1\nchkStop=1\n");
        // Ctrl+F2 is the default of the play row. The other client must hold it before the program
        // starts, since the stored rows are registered during start-up.
        auto holder = GrabKeyPeer::Grab(kXK_F2, kControlMask);
        QCOMPARE(holder->line(), QString("grabbed"));
        {
            Program p;
            QVERIFY(p.check(rowRecord)->isChecked());
            QVERIFY(!p.check(rowPlay)->isChecked());
            QVERIFY(p.check(rowStop)->isChecked());
            QCOMPARE(p.conf.Keys()->Count(), 2);
            QVERIFY(!ErrorBoxShown());
            QVERIFY(Press("ctrl+F1"));
            QCOMPARE(p.status(), kRecording);
        }
        const std::string ini = ReadFile(IniPath());
        // The row that was switched off is saved that way, so the next start will not try it again
        // even if the key has become free.
        QVERIFY(ini.find("chkPlay=0") != std::string::npos);
        QVERIFY(ini.find("chkRecord=1") != std::string::npos);
    }

    void storedKeysThatCannotWorkStartOff_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // A combination that can be read but lacks a modifier stays visible, while text that names
        // no key leaves the box empty. The row is off in either case.
        QTest::newRow("no modifier") << "F5"
                                     << "F5";
        QTest::newRow("names no key") << "Ctrl+Nothing"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void storedKeysThatCannotWorkStartOff()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // The stop row is switched on too, to show that a bad record row does not keep the others
        // from working.
        WriteFile(IniPath(), "[ConfForm]\nchkRecord=1\nhkRecord=" + stored.toStdString() + "\nchkStop=1\n");
        Program p;
        QCOMPARE(p.edit(rowRecord)->text(), shown);
        QVERIFY(!p.check(rowRecord)->isChecked());
        QVERIFY(p.check(rowStop)->isChecked());
        QVERIFY(!ErrorBoxShown());
        QVERIFY(Press("F5"));
        QCOMPARE(p.status(), kStopping);
    }

    void twoRowsWithOneCombinationLeaveItToTheEarlier()
    {
        Program p;
        RunDialog(p, [&] {
            // Sets the boxes directly, so all three rows hold Ctrl+F1. All rows start unchecked,
            // so the clicks below switch them all on, and on APPLY the record row gets the key
            // first.
            p.dialog.SetHotKey(rowStop, kDefaultRecordKey);
            p.dialog.SetHotKey(rowPlay, kDefaultRecordKey);
            for (ConfRow row : { rowRecord, rowPlay, rowStop })
                QTest::mouseClick(p.check(row), Qt::LeftButton);
            QTest::mouseClick(p.dialog.applyButton(), Qt::LeftButton);
        });
        QVERIFY(p.check(rowRecord)->isChecked());
        QVERIFY(!p.check(rowPlay)->isChecked());
        QVERIFY(!p.check(rowStop)->isChecked());
        QVERIFY(Press("ctrl+F1"));
        QCOMPARE(p.status(), kRecording);
    }

    void typingFollowsTheRules_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shown");
        // Plain ints, because the data column is declared as int; the test turns them back into Qt
        // modifiers.
        const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
        QTest::newRow("a key alone gets Ctrl") << int(Qt::Key_F5) << 0 << "Ctrl+F5";
        QTest::newRow("Shift+Ctrl kept") << int(Qt::Key_F5) << (shift | ctrl) << "Shift+Ctrl+F5";
        QTest::newRow("Shift+Alt kept") << int(Qt::Key_F5) << (shift | alt) << "Shift+Alt+F5";
        QTest::newRow("Ctrl kept") << int(Qt::Key_A) << ctrl << "Ctrl+A";
        // A refused set of modifiers is replaced by Ctrl and the key is kept: Shift+F5 becomes
        // Ctrl+F5.
        QTest::newRow("Shift refused") << int(Qt::Key_F5) << shift << "Ctrl+F5";
        QTest::newRow("Alt refused") << int(Qt::Key_F5) << alt << "Ctrl+F5";
        QTest::newRow("Ctrl+Alt refused") << int(Qt::Key_F5) << (ctrl | alt) << "Ctrl+F5";
        QTest::newRow("Shift+Ctrl+Alt refused") << int(Qt::Key_F5) << (shift | ctrl | alt) << "Ctrl+F5";
        // The box starts with F5, so seeing F5 again means the press was ignored; a replaced value
        // would show Ctrl.
        QTest::newRow("a modifier alone sets nothing") << int(Qt::Key_Control) << ctrl << "F5";
        QTest::newRow("Shift alone sets nothing") << int(Qt::Key_Shift) << shift << "F5";
    }

    void typingFollowsTheRules()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, shown);
        HotKeyEdit edit;
        edit.setHotKey(0x74); // set by the program: shown as it is
        QCOMPARE(edit.text(), QString("F5"));
        QCOMPARE(edit.HotKey(), TShortCut { 0x74 });
        QTest::keyClick(&edit, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(edit.text(), shown);
        // Parses the expected text back into a value, so the text and the stored combination must
        // agree. This relies on the key names installed in initTestCase.
        QCOMPARE(edit.HotKey(), TextToShortCut(shown.toStdString()));
    }
};

QTEST_MAIN(ConfDialogTest)
#include "conf_dialog_test.moc"
