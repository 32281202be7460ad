/*
 * Saves and restores the bounds and control values of forms through one module-wide store, which
 * InitFormStore creates and ShutdownFormStore frees. SaveFormState holds an update open around
 * SaveForm, and LoadFormState holds a reading open around LoadForm. SaveForm and LoadForm first
 * set FSection to the form's name, and the small typed helpers then use it as their section. While
 * there is no store, loading and saving leave both the form and the file untouched.
 */
#include "settings/restore.h"

#include "settings/shortcut.h"

namespace morunata {

namespace {

const char* const kRestoreFileName = "Restore.ini";

std::string gProgramFolder;
std::string gRestoreFile = kRestoreFileName;
// Null before InitFormStore and after ShutdownFormStore, so the functions below test it before
// use.
std::unique_ptr<TRestore> gRestore;

} // namespace

// TIniFile only remembers the path, so a missing file is no failure here. If construction does
// throw, FIni stays null, writes do nothing and reads return their default.
TRestore::TRestore(const std::string& path)
{
    try {
        FIni = std::make_unique<TIniFile>(path);
    } catch (...) {
        FIni.reset();
    }
}

// UpdateFile writes out an update still open at its last level and does nothing if none is. Its
// error must be caught here, since an exception leaving a destructor ends the program.
TRestore::~TRestore()
{
    try {
        if (FIni)
            FIni->UpdateFile();
    } catch (...) {
    }
}

// Needs FSection set. With an empty section, or a value holding a line break, WriteString throws
// and the write is dropped, so a value stored earlier stays.
void TRestore::WriteStr(const std::string& name, const std::string& value)
{
    try {
        if (FIni)
            FIni->WriteString(FSection, name, value);
    } catch (...) {
    }
}

std::string TRestore::ReadStr(const std::string& name, const std::string& def)
{
    try {
        if (FIni)
            return FIni->ReadString(FSection, name, def);
    } catch (...) {
    }
    return def;
}

void TRestore::WriteFlag(const std::string& name, bool value)
{
    try {
        if (FIni)
            FIni->WriteBool(FSection, name, value);
    } catch (...) {
    }
}

// Any non-zero integer counts as true; text that is no number, such as "yes", gives def.
bool TRestore::ReadFlag(const std::string& name, bool def)
{
    try {
        if (FIni)
            return FIni->ReadBool(FSection, name, def);
    } catch (...) {
    }
    return def;
}

void TRestore::WriteNum(const std::string& name, int value)
{
    try {
        if (FIni)
            FIni->WriteInteger(FSection, name, value);
    } catch (...) {
    }
}

// Follows StrToIntDef: "$10" reads as 16, while "12a" gives def.
int TRestore::ReadNum(const std::string& name, int def)
{
    try {
        if (FIni)
            return FIni->ReadInteger(FSection, name, def);
    } catch (...) {
    }
    return def;
}

// A form named Main gets a section [Main] with keys such as Main_Top, and its components are
// stored there under their own names.
void TRestore::SaveForm(StoredForm& form)
{
    FSection = form.Name();
    WriteNum(FSection + "_Top", form.Top());
    WriteNum(FSection + "_Left", form.Left());
    WriteNum(FSection + "_Width", form.Width());
    WriteNum(FSection + "_Height", form.Height());
    for (int i = 0; i < form.ComponentCount(); ++i) {
        // The guard is inside the loop so that a component that throws loses only its own value
        // and the rest are still saved.
        try {
            StoredComponent& c = form.Component(i);
            switch (c.Kind()) {
            case StoredKind::Edit:
                WriteStr(c.Name(), c.Text());
                break;
            case StoredKind::CheckBox:
            case StoredKind::RadioButton:
                WriteFlag(c.Name(), c.Value() != 0);
                break;
            case StoredKind::RadioGroup:
            case StoredKind::PageControl:
            case StoredKind::TabControl:
            case StoredKind::TrackBar:
                WriteNum(c.Name(), c.Value());
                break;
            case StoredKind::HotKey:
                // Stored as readable text, so Shift with code 0x74 becomes "Shift+F5".
                WriteStr(c.Name(), ShortCutToText(static_cast<TShortCut>(c.Value())));
                break;
            case StoredKind::Other:
                break;
            }
        } catch (...) {
        }
    }
}

// The present bounds and values serve as defaults, so a key missing from the file does not reset a
// control.
void TRestore::LoadForm(StoredForm& form)
{
    FSection = form.Name();
    const std::vector<Bounds> screens = form.Screens();
    if (screens.empty()) {
        // Each bound is applied right after its own read; a failure here ends
        // the load, outside the guards of the components.
        form.SetTop(ReadNum(FSection + "_Top", form.Top()));
        form.SetLeft(ReadNum(FSection + "_Left", form.Left()));
        form.SetWidth(ReadNum(FSection + "_Width", form.Width()));
        form.SetHeight(ReadNum(FSection + "_Height", form.Height()));
    } else {
        // A size or a place that no screen can show is never applied: it
        // would be saved back and repeat at every start.
        const Bounds stored { ReadNum(FSection + "_Left", form.Left()), ReadNum(FSection + "_Top", form.Top()),
            ReadNum(FSection + "_Width", form.Width()), ReadNum(FSection + "_Height", form.Height()) };
        // All four numbers are needed before any is applied, because the fit depends on size and
        // place together. On one 1920 by 1080 screen at 0,0, a window 800 wide stored at left 5000
        // comes back at left 1120, which is 1920 - 800.
        const Bounds fit = FitToScreens(stored, screens);
        form.SetTop(fit.top);
        form.SetLeft(fit.left);
        form.SetWidth(fit.width);
        form.SetHeight(fit.height);
    }
    for (int i = 0; i < form.ComponentCount(); ++i) {
        try {
            StoredComponent& c = form.Component(i);
            switch (c.Kind()) {
            case StoredKind::Edit:
                c.SetText(ReadStr(c.Name(), c.Text()));
                break;
            case StoredKind::CheckBox:
            case StoredKind::RadioButton:
                c.SetValue(ReadFlag(c.Name(), c.Value() != 0) ? 1 : 0);
                break;
            case StoredKind::RadioGroup:
            case StoredKind::PageControl:
            case StoredKind::TabControl:
            case StoredKind::TrackBar:
                c.SetValue(ReadNum(c.Name(), c.Value()));
                break;
            case StoredKind::HotKey:
                c.SetValue(TextToShortCut(ReadStr(c.Name(), ShortCutToText(static_cast<TShortCut>(c.Value())))));
                break;
            case StoredKind::Other:
                break;
            }
        } catch (...) {
        }
    }
}

// The name is appended as is, so the folder must end in its delimiter. A second call replaces the
// store and ends the life of pointers taken from RestoreIni.
void InitFormStore(const std::string& programFolder)
{
    gProgramFolder = programFolder;
    gRestoreFile = gProgramFolder + kRestoreFileName;
    gRestore = std::make_unique<TRestore>(gRestoreFile);
}

void ShutdownFormStore()
{
    gRestore.reset();
    gRestoreFile.clear();
    gProgramFolder.clear();
}

const std::string& ProgramFolder()
{
    return gProgramFolder;
}

const std::string& RestoreFile()
{
    return gRestoreFile;
}

void LoadFormState(StoredForm& form)
{
    // One read of the file for the whole window.
    const TIniReading reading(RestoreIni());
    // Catches what LoadForm leaves unguarded, such as a throwing bounds setter; whatever was
    // applied before that stays applied.
    try {
        if (gRestore)
            gRestore->LoadForm(form);
    } catch (...) {
    }
}

void SaveFormState(StoredForm& form)
{
    TIniFile* ini = RestoreIni();
    try {
        // One write of the file for the whole window.
        if (ini)
            ini->BeginUpdate();
        if (gRestore)
            gRestore->SaveForm(form);
        if (ini)
            ini->UpdateFile();
    } catch (...) {
        // If SaveForm threw, this drops the held writes and the file stays as it was. If
        // UpdateFile threw, it had already given up the update, so this does nothing. Inside a
        // caller's outer update it only lowers the depth.
        if (ini)
            ini->CancelUpdate();
    }
}

// The store keeps ownership; do not hold the pointer past ShutdownFormStore.
TIniFile* RestoreIni()
{
    return gRestore ? gRestore->Ini() : nullptr;
}

} // namespace morunata
