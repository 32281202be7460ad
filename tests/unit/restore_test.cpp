/*
 * Checks how window bounds and component states are written to an INI file and read back.
 * In-memory fake forms stand in for real windows: a test fills one, saves it, loads the file into
 * a second fake with different values and compares the two. Some tests drive TRestore directly on
 * a path, the others go through the module functions, which work only between InitFormStore and
 * ShutdownFormStore and keep shared state, so those tests pair the two calls. File contents are
 * also checked as a list of names, because the order of sections and keys matters.
 */
#include "app/error.h"
#include "settings/restore.h"
#include "temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace morunata;
using namespace morunata::testfiles;

namespace {

// A component held in plain fields, so a test can set up a state or read the result without going
// through the interface. FValue serves the numeric kinds, with a flag held as 0 or 1, and FText
// serves the edit.
class FakeComponent : public StoredComponent {
public:
    FakeComponent(std::string name, StoredKind kind, int value = 0, std::string text = {})
        : FName(std::move(name))
        , FKind(kind)
        , FValue(value)
        , FText(std::move(text))
    {
    }
    std::string Name() const override
    {
        // Only the name fails, which is enough to make a component unusable to the store, since
        // entries are keyed by name.
        if (FBroken)
            throw std::runtime_error("broken");
        return FName;
    }
    StoredKind Kind() const override { return FKind; }
    std::string Text() const override { return FText; }
    void SetText(const std::string& text) override { FText = text; }
    int Value() const override { return FValue; }
    void SetValue(int value) override { FValue = value; }

    std::string FName;
    StoredKind FKind;
    int FValue;
    std::string FText;
    bool FBroken = false;
};

// A window with no behaviour of its own beyond two switches: one makes setting the top also move
// the left, the other makes setting the left throw. FScreens starts empty, and with no screen
// known the store applies stored bounds as they are.
class FakeForm : public StoredForm {
public:
    explicit FakeForm(std::string name, int top = 100, int left = 200, int width = 300, int height = 400)
        : FName(std::move(name))
        , FTop(top)
        , FLeft(left)
        , FWidth(width)
        , FHeight(height)
    {
    }
    FakeComponent& Add(std::string name, StoredKind kind, int value = 0, std::string text = {})
    {
        FComponents.push_back(std::make_unique<FakeComponent>(std::move(name), kind, value, std::move(text)));
        // The reference stays valid when more components are added, because the vector moves only
        // the owning pointers and not the components. ConfFormFake relies on this for its members.
        return *FComponents.back();
    }

    std::string Name() const override { return FName; }
    int Top() const override { return FTop; }
    int Left() const override { return FLeft; }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetTop(int v) override
    {
        FTop = v;
        // A window kept on its screen may move sideways when it moves down.
        if (FShiftLeftOnTop)
            FLeft += 1;
    }
    void SetLeft(int v) override
    {
        if (FRefuseLeft)
            throw std::runtime_error("refused");
        FLeft = v;
    }
    void SetWidth(int v) override { FWidth = v; }
    void SetHeight(int v) override { FHeight = v; }
    int ComponentCount() const override { return static_cast<int>(FComponents.size()); }
    // The checked access turns an index outside the list into an exception instead of undefined
    // behaviour.
    StoredComponent& Component(int index) override { return *FComponents.at(index); }
    std::vector<Bounds> Screens() const override { return FScreens; }
    SizeLimits Limits() const override { return FLimits; }

    std::string FName;
    std::vector<Bounds> FScreens;
    SizeLimits FLimits;
    int FTop, FLeft, FWidth, FHeight;
    bool FShiftLeftOnTop = false;
    bool FRefuseLeft = false;
    std::vector<std::unique_ptr<FakeComponent>> FComponents;
};

// The settings dialog as the program builds it.
struct ConfFormFake : FakeForm {
    // These references point into FComponents of the base. They are initialised in the order
    // declared here, which is therefore the component order and in turn the key order in the file,
    // so reordering them breaks the expected lists below.
    FakeComponent& hkRecord;
    FakeComponent& chkRecord;
    FakeComponent& hkPlay;
    FakeComponent& chkPlay;
    FakeComponent& hkStop;
    FakeComponent& chkStop;
    // The group box has no member of its own, so a comma expression adds it just before hkRecord
    // and drops its reference. It takes a place in the component list but leaves no key in the
    // file.
    ConfFormFake()
        : FakeForm("ConfForm", 50, 60, 280, 200)
        , hkRecord((Add("GroupBox1", StoredKind::Other), Add("hkRecord", StoredKind::HotKey, 0x4070)))
        , chkRecord(Add("chkRecord", StoredKind::CheckBox, 0))
        , hkPlay(Add("hkPlay", StoredKind::HotKey, 0x4071))
        , chkPlay(Add("chkPlay", StoredKind::CheckBox, 0))
        , hkStop(Add("hkStop", StoredKind::HotKey, 0x4072))
        , chkStop(Add("chkStop", StoredKind::CheckBox, 0))
    {
        Add("btnOK", StoredKind::Other);
    }
};

class RestoreTest : public ::testing::Test {
protected:
    TempFolder FTemp;
    // Built from FTemp, so it has to be declared after it.
    std::string FPath = FTemp.File("Restore.ini");

    // Section headers and key names of the file, in file order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        std::istringstream in(ReadBytes(FPath));
        for (std::string line; std::getline(in, line);) {
            // getline splits at the line feed only, so the carriage return of a CRLF file is still
            // on the line.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // A key line is cut at its equals sign, so "Sample_Top=10" gives "Sample_Top". A
            // section header has none, find returns npos and the whole line is kept.
            if (!line.empty())
                names.push_back(line.substr(0, line.find('=')));
        }
        return names;
    }
};

TEST_F(RestoreTest, SavedFormComesBackWithEveryStoredKind)
{
    FakeForm saved("Sample", -40, 5000, 1, 99999);
    saved.Add("edName", StoredKind::Edit, 0, " some text ");
    saved.Add("chkOn", StoredKind::CheckBox, 1);
    saved.Add("rbOff", StoredKind::RadioButton, 0);
    saved.Add("rgIndex", StoredKind::RadioGroup, 2);
    saved.Add("pcPage", StoredKind::PageControl, 1);
    saved.Add("tcTab", StoredKind::TabControl, 3);
    saved.Add("tbPos", StoredKind::TrackBar, -5);
    saved.Add("hkKey", StoredKind::HotKey, 0x6041);
    saved.Add("lblSkipped", StoredKind::Other, 42);
    {
        TRestore store(FPath);
        store.SaveForm(saved);
    }
    EXPECT_EQ(Names(),
        (std::vector<std::string> { "[Sample]", "Sample_Top", "Sample_Left", "Sample_Width", "Sample_Height", "edName",
            "chkOn", "rbOff", "rgIndex", "pcPage", "tcTab", "tbPos", "hkKey" }));
    TIniFile ini(FPath);
    // 0x6041 is 0x41, the letter A, plus the two modifier bits of 0x6000. The file holds the
    // readable text, not the number.
    EXPECT_EQ(ini.ReadString("Sample", "hkKey", ""), "Shift+Ctrl+A");
    EXPECT_EQ(ini.ReadString("Sample", "chkOn", ""), "1");

    // Each component starts with a value other than the saved one, so a kind that is not loaded
    // shows up as a mismatch.
    FakeForm loaded("Sample");
    loaded.Add("edName", StoredKind::Edit, 0, "design");
    loaded.Add("chkOn", StoredKind::CheckBox, 0);
    loaded.Add("rbOff", StoredKind::RadioButton, 1);
    loaded.Add("rgIndex", StoredKind::RadioGroup, 0);
    loaded.Add("pcPage", StoredKind::PageControl, 0);
    loaded.Add("tcTab", StoredKind::TabControl, 0);
    loaded.Add("tbPos", StoredKind::TrackBar, 0);
    loaded.Add("hkKey", StoredKind::HotKey, 0);
    loaded.Add("lblSkipped", StoredKind::Other, 7);
    TRestore store(FPath);
    store.LoadForm(loaded);
    // Geometry is applied unchanged, off-screen and tiny included.
    EXPECT_EQ(loaded.FTop, -40);
    EXPECT_EQ(loaded.FLeft, 5000);
    EXPECT_EQ(loaded.FWidth, 1);
    EXPECT_EQ(loaded.FHeight, 99999);
    // Stops before the last component, the Other one, which is neither saved nor loaded: it keeps
    // its own 7 and not the 42 of the saved form.
    for (int i = 0; i < saved.ComponentCount() - 1; ++i) {
        EXPECT_EQ(loaded.FComponents[i]->FValue, saved.FComponents[i]->FValue) << saved.FComponents[i]->FName;
        EXPECT_EQ(loaded.FComponents[i]->FText, saved.FComponents[i]->FText) << saved.FComponents[i]->FName;
    }
    EXPECT_EQ(loaded.FComponents.back()->FValue, 7);
}

TEST_F(RestoreTest, WithoutAFileEverythingKeepsItsDesignAndNothingIsCreated)
{
    ConfFormFake form;
    TRestore store(FPath);
    store.LoadForm(form);
    EXPECT_EQ(form.FTop, 50);
    EXPECT_EQ(form.FLeft, 60);
    EXPECT_EQ(form.FWidth, 280);
    EXPECT_EQ(form.FHeight, 200);
    EXPECT_EQ(form.hkRecord.FValue, 0x4070);
    EXPECT_EQ(form.hkStop.FValue, 0x4072);
    EXPECT_EQ(form.chkPlay.FValue, 0);
    EXPECT_FALSE(std::filesystem::exists(FPath));
}

TEST_F(RestoreTest, StoredTextsOfHotKeysAndFlags)
{
    WriteBytes(FPath, "[ConfForm]\nhkRecord=\nhkPlay=NoSuchKey\nchkRecord=2\nchkPlay=-1\nchkStop=yes\n");
    ConfFormFake form;
    // Set to 1 because the design value is 0, which could not be told apart from "yes" being read
    // as off.
    form.chkStop.FValue = 1;
    TRestore store(FPath);
    store.LoadForm(form);
    EXPECT_EQ(form.hkRecord.FValue, 0); // empty: no hot key
    EXPECT_EQ(form.hkPlay.FValue, 0); // names no key: no hot key
    EXPECT_EQ(form.hkStop.FValue, 0x4072); // no entry: keeps its design
    EXPECT_EQ(form.chkRecord.FValue, 1);
    EXPECT_EQ(form.chkPlay.FValue, 1);
    EXPECT_EQ(form.chkStop.FValue, 1); // not a number: the current state
}

TEST_F(RestoreTest, EachBoundIsAppliedBeforeTheNextIsRead)
{
    WriteBytes(FPath, "[Sample]\nSample_Top=10\n");
    FakeForm form("Sample", 1, 2, 3, 4);
    // The file has no left. Setting the top to 10 moves the left from 2 to 3, and that 3 is the
    // default for the next read. Reading all defaults up front would put the window back at 2.
    form.FShiftLeftOnTop = true;
    TRestore store(FPath);
    store.LoadForm(form);
    EXPECT_EQ(form.FTop, 10);
    EXPECT_EQ(form.FLeft, 3); // read with the moved window's left as the default
}

TEST_F(RestoreTest, AFailingComponentIsSkippedAndAFailingBoundEndsTheLoad)
{
    FakeForm saved("Sample");
    saved.Add("chkA", StoredKind::CheckBox, 1);
    // Breaks the middle component, so the entry for chkC proves that the loop goes on after the
    // failure.
    saved.Add("chkB", StoredKind::CheckBox, 1).FBroken = true;
    saved.Add("chkC", StoredKind::CheckBox, 1);
    TRestore store(FPath);
    store.SaveForm(saved);
    EXPECT_EQ(Names(),
        (std::vector<std::string> {
            "[Sample]", "Sample_Top", "Sample_Left", "Sample_Width", "Sample_Height", "chkA", "chkC" }));

    FakeForm loaded("Sample", 0, 0, 0, 0);
    loaded.Add("chkA", StoredKind::CheckBox, 0);
    loaded.Add("chkB", StoredKind::CheckBox, 0).FBroken = true;
    loaded.Add("chkC", StoredKind::CheckBox, 0);
    store.LoadForm(loaded);
    EXPECT_EQ(loaded.FComponents[0]->FValue, 1);
    EXPECT_EQ(loaded.FComponents[2]->FValue, 1);

    FakeForm refusing("Sample", 0, 0, 0, 0);
    refusing.FRefuseLeft = true;
    refusing.Add("chkA", StoredKind::CheckBox, 0);
    // The top is set first, then the left throws, so width, height and components are never
    // reached. TRestore passes the exception on, while LoadFormState below swallows it.
    EXPECT_THROW(store.LoadForm(refusing), std::runtime_error);
    InitFormStore(FTemp.Folder());
    EXPECT_NO_THROW(LoadFormState(refusing));
    ShutdownFormStore();
    EXPECT_EQ(refusing.FTop, 100);
    EXPECT_EQ(refusing.FWidth, 0);
    EXPECT_EQ(refusing.FComponents[0]->FValue, 0);
}

TEST_F(RestoreTest, ModuleKeepsTheFolderAndPathsUntilShutDown)
{
    InitFormStore(FTemp.Folder());
    EXPECT_EQ(ProgramFolder(), FTemp.Folder());
    EXPECT_EQ(RestoreFile(), FTemp.Folder() + "Restore.ini");
    ASSERT_NE(RestoreIni(), nullptr);
    EXPECT_EQ(RestoreIni()->FileName(), RestoreFile());
    ShutdownFormStore();
    EXPECT_EQ(ProgramFolder(), "");
    EXPECT_EQ(RestoreFile(), "");
    EXPECT_EQ(RestoreIni(), nullptr);
    // After shutdown both calls must do nothing, so a form closing late does no harm.
    FakeForm form("MainForm");
    EXPECT_NO_THROW(SaveFormState(form));
    EXPECT_NO_THROW(LoadFormState(form));
}

// Start, show, the user's changes, close and end of the program, as far as
// the store sees them.
template <typename Use>
void RunProgram(const std::string& folder, ConfFormFake& conf, FakeForm& main, bool crlf, Use use)
{
    // RestoreIni is null outside init and shutdown, so the direct reads and writes below need this
    // call first.
    InitFormStore(folder);
    LoadFormState(conf);
    LoadFormState(main);
    // The result is dropped on purpose. If reading created the entry, [Application] would come
    // ahead of [MainForm] in a new file.
    RestoreIni()->ReadBool("Application", "mnuCRLF", true);
    use();
    // In a new file the sections appear in the order of these three writes, which is the order the
    // test expects.
    SaveFormState(main);
    RestoreIni()->WriteBool("Application", "mnuCRLF", crlf);
    SaveFormState(conf);
    ShutdownFormStore();
}

TEST_F(RestoreTest, NormalRunsWriteTheSectionsInOrderAndLaterRunsAddNothing)
{
    const std::vector<std::string> expected = {
        "[MainForm]",
        "MainForm_Top",
        "MainForm_Left",
        "MainForm_Width",
        "MainForm_Height",
        "[Application]",
        "mnuCRLF",
        "[ConfForm]",
        "ConfForm_Top",
        "ConfForm_Left",
        "ConfForm_Width",
        "ConfForm_Height",
        "hkRecord",
        "chkRecord",
        "hkPlay",
        "chkPlay",
        "hkStop",
        "chkStop",
    };
    {
        ConfFormFake conf;
        FakeForm main("MainForm");
        RunProgram(FTemp.Folder(), conf, main, true, [] {});
        EXPECT_EQ(Names(), expected);
    }
    {
        ConfFormFake conf;
        FakeForm main("MainForm");
        // The changes run after loading, so the stored values cannot overwrite them before the
        // save.
        RunProgram(FTemp.Folder(), conf, main, false, [&] {
            conf.chkPlay.FValue = 1;
            conf.hkStop.FValue = 0x4078;
            main.FWidth = 640;
        });
        EXPECT_EQ(Names(), expected);
    }
    // A third start with fresh fakes, loading only. The values checked differ from the design
    // ones, and mnuCRLF is read with true as its default, so false can only come from the file.
    InitFormStore(FTemp.Folder());
    ConfFormFake conf;
    FakeForm main("MainForm");
    LoadFormState(conf);
    LoadFormState(main);
    EXPECT_EQ(conf.chkPlay.FValue, 1);
    EXPECT_EQ(conf.hkStop.FValue, 0x4078);
    EXPECT_EQ(main.FWidth, 640);
    EXPECT_FALSE(RestoreIni()->ReadBool("Application", "mnuCRLF", true));
    ShutdownFormStore();
}

TEST_F(RestoreTest, UnwritableFolderSavesNothingSilentlyAndReadsStillWork)
{
    const std::string folder = UnderRegularFile(FTemp, "");
    InitFormStore(folder);
    ConfFormFake conf;
    // Differs from the design value 0, so the load that finds nothing stored is seen to keep the
    // current state and not reset it.
    conf.chkRecord.FValue = 1;
    EXPECT_NO_THROW(SaveFormState(conf));
    EXPECT_NO_THROW(LoadFormState(conf));
    EXPECT_EQ(conf.chkRecord.FValue, 1);
    EXPECT_EQ(conf.FTop, 50);
    // The main window's own option is written outside the store's guards.
    EXPECT_THROW(RestoreIni()->WriteBool("Application", "mnuCRLF", true), Error);
    ShutdownFormStore();
}

TEST_F(RestoreTest, BoundsNoScreenCanShowAreFittedOnLoad)
{
    WriteBytes(
        FPath, "[Sample]\nSample_Top=-5000\nSample_Left=-5000\nSample_Width=2147483647\nSample_Height=2147483647\n");
    FakeForm form("Sample");
    // The stored size exceeds this one screen, so it shrinks to 1280 by 1024, and the far-off
    // position comes back to the corner at 0, 0.
    form.FScreens = { { 0, 0, 1280, 1024 } };
    TRestore store(FPath);
    store.LoadForm(form);
    EXPECT_EQ(form.FLeft, 0);
    EXPECT_EQ(form.FTop, 0);
    EXPECT_EQ(form.FWidth, 1280);
    EXPECT_EQ(form.FHeight, 1024);

    // A fixed dialog keeps its size, whatever was stored.
    WriteBytes(FPath, "[Sample]\nSample_Top=0\nSample_Left=-5\nSample_Width=-5\nSample_Height=0\n");
    // Lower and upper limits are equal, which fixes the size at 210 by 339 and overrides the
    // stored -5 and 0. At left -5 a width of 210 still shows 205 columns, so the position is kept.
    form.FLimits = { 210, 339, 210, 339 };
    TRestore(FPath).LoadForm(form);
    EXPECT_EQ(form.FLeft, -5); // enough of it seen
    EXPECT_EQ(form.FWidth, 210);
    EXPECT_EQ(form.FHeight, 339);
}

} // namespace
