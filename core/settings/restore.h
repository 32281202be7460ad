// The form state store: remembers where each window was and the state of its
// stored controls in "Restore.ini" in the program folder, one section per
// window. Settings never fail loudly: every guarded read and write swallows
// its errors, and a failed read gives the caller's default.
#pragma once

#include "settings/ini_file.h"
#include "settings/stored_form.h"

#include <memory>
#include <string>

namespace morunata {

class TRestore {
public:
    explicit TRestore(const std::string& path);
    ~TRestore();

    TIniFile* Ini() const { return FIni.get(); }

    void WriteStr(const std::string& name, const std::string& value);
    std::string ReadStr(const std::string& name, const std::string& def);
    void WriteFlag(const std::string& name, bool value);
    bool ReadFlag(const std::string& name, bool def);
    void WriteNum(const std::string& name, int value);
    int ReadNum(const std::string& name, int def);

    void SaveForm(StoredForm& form);
    void LoadForm(StoredForm& form);

private:
    std::unique_ptr<TIniFile> FIni; // null when it could not be made
    std::string FSection;
};

// Module start-up: sets the program folder (with a trailing delimiter), the
// path of "Restore.ini" in it, and makes the store. Shut-down frees the store
// and empties both paths.
void InitFormStore(const std::string& programFolder);
void ShutdownFormStore();

const std::string& ProgramFolder();
const std::string& RestoreFile();

// Guarded: every error is swallowed.
void LoadFormState(StoredForm& form);
void SaveFormState(StoredForm& form);
// The store's INI file for callers with sections of their own (unguarded);
// null when the store has none.
TIniFile* RestoreIni();

} // namespace morunata
