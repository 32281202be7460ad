/*
 * Takes TConfForm through whole program runs with a dialog held in memory, a fake hot key system
 * and a real Restore.ini in a temporary folder. FormCreate loads the stored rows and registers
 * those switched on, FormShow withdraws the keys, and FormClose either applies the edited controls
 * or puts the old ones back, depending on the modal result. FormDestroy and the shutdown of the
 * store end a run, after which the file can be read. The form and the store both work on the
 * arrays inside FakeConfView, so a test can edit and inspect the controls there directly.
 */
#include "app/conf_form.h"
#include "app/error.h"
#include "fake_hot_key_system.h"
#include "settings/restore.h"
#include "temp_folder.h"

#include <algorithm>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace morunata;
using namespace morunata::testfiles;
using namespace morunata::testkeys;

namespace {

// Virtual key codes of the function keys, which follow each other without gaps: F1 is 0x70, so F5
// is 0x74.
constexpr std::uint32_t VK_F1 = 0x70;
constexpr std::uint32_t VK_F2 = 0x71;
constexpr std::uint32_t VK_F3 = 0x72;
constexpr std::uint32_t VK_F5 = 0x74;
// A TShortCut holds the modifier bits and the key code in one number, so a combination is made by
// or-ing them.
constexpr TShortCut kCtrlF5 = scCtrl | VK_F5;

// The dialog's six controls as designed: all rows off, Ctrl+F1/F2/F3.
class FakeConfView : public ConfView, public StoredForm {
public:
    // Builds the stored components in row order, check box before hot key. Their lambdas capture
    // this and the row number, so the store reads and writes FChecked and FKeys directly. The view
    // must therefore stay at the address where it was built.
    FakeConfView()
    {
        const char* rows[] = { "Record", "Play", "Stop" };
        // The prefix and the row word give the names used in the settings file, for example
        // chkRecord and hkRecord.
        for (int row = 0; row < 3; ++row) {
            FComponents.push_back(std::make_unique<Control>(
                std::string("chk") + rows[row], StoredKind::CheckBox, [this, row] { return FChecked[row] ? 1 : 0; },
                [this, row](int v) { FChecked[row] = v != 0; }));
            FComponents.push_back(std::make_unique<Control>(
                std::string("hk") + rows[row], StoredKind::HotKey, [this, row] { return int(FKeys[row]); },
                [this, row](int v) { FKeys[row] = TShortCut(v); }));
        }
    }

    // ConfView
    void SetCaption(const std::string& caption) override { FCaption = caption; }
    bool Checked(ConfRow row) const override { return FChecked[row]; }
    void SetChecked(ConfRow row, bool checked) override { FChecked[row] = checked; }
    TShortCut HotKey(ConfRow row) const override { return FKeys[row]; }
    void SetHotKey(ConfRow row, TShortCut value) override { FKeys[row] = value; }
    int ModalResult() const override { return FModalResult; }
    // The view is its own stored form, so a value loaded by the store is at once what Checked and
    // HotKey return.
    StoredForm& Stored() override { return *this; }

    // StoredForm
    std::string Name() const override { return "ConfForm"; }
    int Top() const override { return FBounds[0]; }
    int Left() const override { return FBounds[1]; }
    int Width() const override { return FBounds[2]; }
    int Height() const override { return FBounds[3]; }
    void SetTop(int v) override { FBounds[0] = v; }
    void SetLeft(int v) override { FBounds[1] = v; }
    void SetWidth(int v) override { FBounds[2] = v; }
    void SetHeight(int v) override { FBounds[3] = v; }
    int ComponentCount() const override { return int(FComponents.size()); }
    // The index is not checked; it must lie between 0 and ComponentCount() - 1. The view keeps
    // ownership of the component.
    StoredComponent& Component(int index) override { return *FComponents[index]; }

    std::string FCaption = "ConfForm";
    bool FChecked[3] = { false, false, false };
    TShortCut FKeys[3] = { kDefaultRecordKey, kDefaultPlayKey, kDefaultStopKey };
    int FModalResult = 0;
    // In the order top, left, width, height, which the accessors above rely on.
    int FBounds[4] = { 198, 411, 210, 336 };

private:
    // Adapts one array element to the store's integer interface. A check box reads as 0 or 1 and
    // takes any nonzero value as checked; a hot key passes as its TShortCut number.
    class Control : public StoredComponent {
    public:
        Control(std::string name, StoredKind kind, std::function<int()> get, std::function<void(int)> set)
            : FName(std::move(name))
            , FKind(kind)
            , FGet(std::move(get))
            , FSet(std::move(set))
        {
        }
        std::string Name() const override { return FName; }
        StoredKind Kind() const override { return FKind; }
        int Value() const override { return FGet(); }
        void SetValue(int v) override { FSet(v); }

    private:
        std::string FName;
        StoredKind FKind;
        std::function<int()> FGet;
        std::function<void(int)> FSet;
    };
    std::vector<std::unique_ptr<StoredComponent>> FComponents;
};

// One run of the program: the store over the test's folder, the dialog
// created at start and destroyed at the end.
class ConfFormTest : public ::testing::Test {
protected:
    // FormCreate is left to the tests, so that they can write settings or change the hot key
    // system before the form loads.
    void SetUp() override { StartProgram(); }
    void TearDown() override { EndProgram(); }

    // The view must exist before the form, which is built on a reference to it. Assigning FView
    // destroys the view of an earlier run, so on a second start EndProgram must already have
    // released the old form.
    void StartProgram()
    {
        InitFormStore(FTemp.Folder());
        FView = std::make_unique<FakeConfView>();
        // The callbacks are in row order and only count, so FRuns shows which row a key press
        // reached.
        FForm = std::make_unique<TConfForm>(*FView, FSystem,
            std::array<TNotifyProc, 3> {
                [this] { ++FRuns[rowRecord]; }, [this] { ++FRuns[rowPlay]; }, [this] { ++FRuns[rowStop]; } });
    }
    // The form is destroyed while the store is still open, and the store is shut down last. The
    // check on FForm lets TearDown call this again after a test has ended the program itself;
    // ShutdownFormStore then runs a second time.
    void EndProgram()
    {
        if (FForm) {
            FForm->FormDestroy();
            FForm.reset();
        }
        ShutdownFormStore();
    }
    // The folder, the hot key system and the counts in FRuns carry over; the controls start from
    // the design again, so their settings can only come back through the file.
    void Restart()
    {
        EndProgram();
        StartProgram();
        FForm->FormCreate();
    }

    // The user opens the dialog, edits it and leaves with `result`.
    template <typename Edit> void ShowAndClose(int result, Edit edit)
    {
        // Clears the result of an earlier round, so it is not in place while the dialog is open.
        FView->FModalResult = 0;
        FForm->FormShow();
        edit(*FView);
        // Set after the edit and before FormClose, because the result is what separates APPLY from
        // every other way of closing.
        FView->FModalResult = result;
        FForm->FormClose();
    }
    void ShowAndClose(int result)
    {
        ShowAndClose(result, [](FakeConfView&) {});
    }

    // Called after SetUp has opened the store but before FormCreate, so the form has to pick up
    // the file's contents in FormCreate.
    void WriteSettings(const std::string& text) { WriteBytes(FTemp.File("Restore.ini"), text); }

    std::vector<bool> CheckedRows() const { return { FView->FChecked[0], FView->FChecked[1], FView->FChecked[2] }; }

    // Members are destroyed in reverse order, so the form goes before the view and the hot key
    // system it refers to, and the folder goes last.
    TempFolder FTemp;
    FakeHotKeySystem FSystem;
    std::unique_ptr<FakeConfView> FView;
    std::unique_ptr<TConfForm> FForm;
    int FRuns[3] = { 0, 0, 0 };
};

TEST_F(ConfFormTest, FirstStartKeepsTheDesignAndRegistersNothing)
{
    FForm->FormCreate();
    EXPECT_EQ(FView->FCaption, kApplicationTitle);
    EXPECT_EQ(CheckedRows(), (std::vector<bool> { false, false, false }));
    EXPECT_EQ(FView->FKeys[0], kDefaultRecordKey);
    EXPECT_EQ(FView->FKeys[1], kDefaultPlayKey);
    EXPECT_EQ(FView->FKeys[2], kDefaultStopKey);
    EXPECT_TRUE(FSystem.Held().empty());
    // Held alone would miss a key that was taken and withdrawn again, so the recorded calls are
    // searched too.
    for (const HotKeyCall& call : FSystem.Calls())
        EXPECT_NE(call.kind, HotKeyCall::Register);
}

TEST_F(ConfFormTest, ApplyRegistersTheRowsSwitchedOn)
{
    FForm->FormCreate();
    ShowAndClose(mrOk, [](FakeConfView& v) { v.FChecked[rowRecord] = true; });
    ASSERT_EQ(FSystem.Held().size(), 1u);
    FSystem.Press(MOD_CONTROL_FLAG, VK_F1);
    EXPECT_EQ(FRuns[rowRecord], 1);
    EXPECT_EQ(FRuns[rowPlay] + FRuns[rowStop], 0);

    // APPLY without changes takes the same combination again, under a new id.
    const int before = FSystem.HolderOf({ MOD_CONTROL_FLAG, VK_F1 });
    ShowAndClose(mrOk);
    const int after = FSystem.HolderOf({ MOD_CONTROL_FLAG, VK_F1 });
    // HolderOf returns 0 when nobody holds the combination, so a greater id shows both that the
    // key is held and that it was registered anew. The fake refuses a combination still held, so
    // the old registration had to go first.
    EXPECT_GT(after, before);
    EXPECT_EQ(FSystem.Held().size(), 1u);
    EXPECT_TRUE(FView->FChecked[rowRecord]);
}

TEST_F(ConfFormTest, NothingIsRegisteredWhileTheDialogIsOpen)
{
    // Only the check boxes are stored; the keys stay at the design's Ctrl+F1, Ctrl+F2 and Ctrl+F3,
    // which are pressed below.
    WriteSettings("[ConfForm]\nchkRecord=1\nchkPlay=1\nchkStop=1\n");
    FForm->FormCreate();
    ASSERT_EQ(FSystem.Held().size(), 3u);
    FForm->FormShow();
    EXPECT_TRUE(FSystem.Held().empty());
    for (std::uint32_t key : { VK_F1, VK_F2, VK_F3 })
        FSystem.Press(MOD_CONTROL_FLAG, key);
    EXPECT_EQ(FRuns[0] + FRuns[1] + FRuns[2], 0);
}

TEST_F(ConfFormTest, AnyCloseButApplyRestoresAllSixControlsAndTheKeys)
{
    WriteSettings("[ConfForm]\nchkPlay=1\nhkPlay=Shift+Alt+P\n");
    FForm->FormCreate();
    // The virtual key code of a letter is its capital in ASCII, so 'P' can be used as the key.
    const TShortCut shiftAltP = scShift | scAlt | 'P';
    ASSERT_EQ(FView->FKeys[rowPlay], shiftAltP);
    // The rounds run on the same form without a restart, so each must restore the state completely
    // for the next to start from the same values.
    for (int result : { mrCancel, 0, 7 }) {
        ShowAndClose(result, [](FakeConfView& v) {
            for (int row = 0; row < 3; ++row) {
                v.FChecked[row] = !v.FChecked[row];
                // Gives Ctrl+F5, Ctrl+F6 and Ctrl+F7, so every box changes and no two rows share a
                // key that would be refused for that reason.
                v.FKeys[row] = kCtrlF5 + row;
            }
        });
        EXPECT_EQ(CheckedRows(), (std::vector<bool> { false, true, false })) << result;
        EXPECT_EQ(FView->FKeys[rowRecord], kDefaultRecordKey);
        EXPECT_EQ(FView->FKeys[rowPlay], shiftAltP);
        EXPECT_EQ(FView->FKeys[rowStop], kDefaultStopKey);
        // FormShow withdrew the play key, so a cancelled dialog has to register it again.
        ASSERT_EQ(FSystem.Held().size(), 1u);
    }
    FSystem.Press(MOD_SHIFT_FLAG | MOD_ALT_FLAG, 'P');
    EXPECT_EQ(FRuns[rowPlay], 1);
}

// A row the system does not take is switched off; the rows around it stay.
TEST_F(ConfFormTest, RefusedRowIsSwitchedOffAlone)
{
    // keys and checked are indexed by row, and elsewhere lists what another program holds. Rows
    // are tried in the order record, play, stop: when all three share Ctrl+F5, record gets it and
    // the other two are refused, giving true, false, false.
    const struct {
        const char* name;
        TShortCut keys[3];
        std::vector<Combination> elsewhere;
        std::vector<bool> checked;
    } cases[] = {
        { "record and play share", { kCtrlF5, kCtrlF5, kDefaultStopKey }, {}, { true, false, true } },
        { "play and stop share", { kDefaultRecordKey, kCtrlF5, kCtrlF5 }, {}, { true, true, false } },
        { "all three share", { kCtrlF5, kCtrlF5, kCtrlF5 }, {}, { true, false, false } },
        { "play taken elsewhere", { kDefaultRecordKey, kDefaultPlayKey, kDefaultStopKey },
            { { MOD_CONTROL_FLAG, VK_F2 } }, { true, false, true } },
        { "stop taken elsewhere", { kDefaultRecordKey, kDefaultPlayKey, kDefaultStopKey },
            { { MOD_CONTROL_FLAG, VK_F3 } }, { true, true, false } },
        { "play without modifier", { kDefaultRecordKey, VK_F5, kDefaultStopKey }, {}, { true, false, true } },
        { "stop empty", { kDefaultRecordKey, kDefaultPlayKey, 0 }, {}, { true, true, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndProgram();
        // Clears held combinations, foreign holders and recorded calls. This has to happen between
        // two runs, because it also drops the callback that a live form has attached.
        FSystem = FakeHotKeySystem();
        for (const Combination& held : c.elsewhere)
            FSystem.HoldElsewhere(held.first, held.second);
        StartProgram();
        FForm->FormCreate();
        // Sets every row in each case, since the folder still holds the settings file of the case
        // before.
        ShowAndClose(mrOk, [&](FakeConfView& v) {
            for (int row = 0; row < 3; ++row) {
                v.FChecked[row] = true;
                v.FKeys[row] = c.keys[row];
            }
        });
        EXPECT_EQ(CheckedRows(), c.checked);
        EXPECT_EQ(FSystem.Held().size(), std::size_t(std::count(c.checked.begin(), c.checked.end(), true)));
        EXPECT_EQ(FView->FKeys[rowPlay], c.keys[rowPlay]); // the box keeps its value
    }
}

// Where the desktop has no system-wide keys at all, no row conflicts with
// anything: each stays as the user set it, also in the file, and works again
// once the program runs where keys can be taken.
TEST_F(ConfFormTest, RowsStayAsSetWhereTheDesktopHasNoSystemWideKeys)
{
    WriteSettings("[ConfForm]\nchkRecord=1\nchkPlay=1\nhkPlay=Shift+Alt+P\n");
    // Register fails here just as it does for a refused row, but Available() is false as well, and
    // that is what must keep the rows switched on.
    FSystem.SetAvailable(false);
    FForm->FormCreate();
    EXPECT_EQ(CheckedRows(), (std::vector<bool> { true, true, false }));
    EXPECT_TRUE(FSystem.Held().empty());

    // The user switches stop on as well; APPLY keeps all three.
    ShowAndClose(mrOk, [](FakeConfView& v) { v.FChecked[rowStop] = true; });
    EXPECT_EQ(CheckedRows(), (std::vector<bool> { true, true, true }));

    // Ending the program completes the save, so the file is read only after this.
    EndProgram();
    const std::string saved = ReadBytes(FTemp.File("Restore.ini"));
    for (const char* row : { "chkRecord=1", "chkPlay=1", "chkStop=1", "hkPlay=Shift+Alt+P" })
        EXPECT_NE(saved.find(row), std::string::npos) << row << " in " << saved;

    // Must come before FormCreate, which is where the stored rows are registered.
    FSystem.SetAvailable(true);
    StartProgram();
    FForm->FormCreate();
    EXPECT_EQ(FSystem.Held().size(), 3u);
    FSystem.Press(MOD_SHIFT_FLAG | MOD_ALT_FLAG, 'P');
    EXPECT_EQ(FRuns[rowPlay], 1);
}

TEST_F(ConfFormTest, StoredKeyWithoutModifierStartsOffAndIsSavedOff)
{
    // F5 has no modifier and the empty hkPlay reads as 0, so neither row can be registered. Stop
    // has no stored key and keeps the design's, so it is the one row that stays on.
    WriteSettings("[ConfForm]\nchkRecord=1\nhkRecord=F5\nchkPlay=1\nhkPlay=\nchkStop=1\n");
    FForm->FormCreate();
    EXPECT_EQ(FView->FKeys[rowRecord], VK_F5);
    EXPECT_EQ(FView->FKeys[rowPlay], 0);
    EXPECT_EQ(CheckedRows(), (std::vector<bool> { false, false, true }));
    EXPECT_EQ(FSystem.Held().size(), 1u);

    EndProgram();
    const std::string saved = ReadBytes(FTemp.File("Restore.ini"));
    // Only the switch changes in the file. The key is saved as plain F5, not corrected to Ctrl+F5.
    EXPECT_NE(saved.find("chkRecord=0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("hkRecord=F5"), std::string::npos) << saved;
    EXPECT_NE(saved.find("chkPlay=0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("chkStop=1"), std::string::npos) << saved;
}

TEST_F(ConfFormTest, SettingsSurviveARestartAndTheKeysWorkFromTheStart)
{
    FForm->FormCreate();
    ShowAndClose(mrOk, [](FakeConfView& v) {
        v.FChecked[rowStop] = true;
        v.FKeys[rowStop] = scShift | scCtrl | VK_F3;
    });
    Restart();
    EXPECT_EQ(CheckedRows(), (std::vector<bool> { false, false, true }));
    EXPECT_EQ(FView->FKeys[rowStop], scShift | scCtrl | VK_F3);
    // The hot key system outlives the restart, so this also needs the first run to have withdrawn
    // the key; otherwise the second registration would be refused.
    FSystem.Press(MOD_SHIFT_FLAG | MOD_CONTROL_FLAG, VK_F3);
    EXPECT_EQ(FRuns[rowStop], 1);
}

TEST_F(ConfFormTest, DestroyWithdrawsEveryKeyAndDetaches)
{
    WriteSettings("[ConfForm]\nchkRecord=1\nchkPlay=1\n");
    FForm->FormCreate();
    ASSERT_EQ(FSystem.Held().size(), 2u);
    // Called directly, not through EndProgram, so the checks see what the form itself did before
    // the store shuts down. Releasing the form afterwards keeps TearDown from calling FormDestroy
    // twice.
    FForm->FormDestroy();
    FForm.reset();
    EXPECT_TRUE(FSystem.Held().empty());
    EXPECT_FALSE(FSystem.Attached());
}

// Only Ctrl, Shift+Ctrl and Shift+Alt pass unchanged. Any other set is replaced as a whole, so
// Shift+Ctrl+Alt+F5 becomes Ctrl+F5. The value 0 has no key and stays 0 instead of turning into a
// bare Ctrl.
TEST(ApplyHotKeyRules, RefusedModifierSetsBecomeCtrl)
{
    const struct {
        TShortCut typed;
        TShortCut shown;
    } cases[] = {
        { VK_F5, scCtrl | VK_F5 }, // none
        { scShift | VK_F5, scCtrl | VK_F5 }, // Shift
        { scCtrl | VK_F5, scCtrl | VK_F5 }, // Ctrl
        { scAlt | VK_F5, scCtrl | VK_F5 }, // Alt
        { scShift | scCtrl | VK_F5, scShift | scCtrl | VK_F5 }, // Shift+Ctrl
        { scShift | scAlt | VK_F5, scShift | scAlt | VK_F5 }, // Shift+Alt
        { scCtrl | scAlt | VK_F5, scCtrl | VK_F5 }, // Ctrl+Alt
        { scShift | scCtrl | scAlt | VK_F5, scCtrl | VK_F5 }, // Shift+Ctrl+Alt
        { 'A', scCtrl | 'A' },
        { 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyHotKeyRules(c.typed), c.shown) << std::hex << c.typed;
}

} // namespace
