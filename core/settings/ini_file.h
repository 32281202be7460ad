// The settings file: an INI text file whose section and key names match
// regardless of letter case. Each write goes to the file at once, unless an
// update is under way; a new section is added at the end of the file and a
// new key at the end of its section, an existing key is replaced where it
// stands.
#pragma once

#include <memory>
#include <string>

namespace morunata {

class TIniFile {
public:
    // Remembers the path; reads and creates nothing.
    explicit TIniFile(std::string path);
    ~TIniFile();
    const std::string& FileName() const { return FPath; }

    // The stored value text, cut to its first 2047 characters; the default
    // when the file, the section or the key is missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Throws Error("<path> に書き込めません: <reason>") when the file cannot
    // be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    void WriteInteger(const std::string& section, const std::string& key, int value);
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // An update: the writes that follow are held, and reads see them, until
    // UpdateFile writes the file once with all of them (and throws the error
    // of a write), or CancelUpdate drops them.
    void BeginUpdate();
    void CancelUpdate();
    // Writes out anything not yet on disk.
    void UpdateFile();

    // A reading: the reads that follow, until as many EndReading, take one
    // read of the file between them (a write in between is read anew), so a
    // large file is not read again for every key.
    void BeginReading();
    void EndReading();

private:
    struct Pending;
    struct Reading;
    std::string FPath;
    std::unique_ptr<Pending> FPending;
    std::unique_ptr<Reading> FReading;
};

// A reading of the file for as long as it lives; nothing when ini is null.
class TIniReading {
public:
    explicit TIniReading(TIniFile* ini);
    ~TIniReading();
    TIniReading(const TIniReading&) = delete;
    TIniReading& operator=(const TIniReading&) = delete;

private:
    TIniFile* FIni;
};

// The integer reading rules of the settings file: decimal with an optional
// sign, or hexadecimal after "$", "x", "X", "0x" or "0X" taken as a 32-bit
// pattern; anything else gives def.
int StrToIntDef(const std::string& text, int def);

} // namespace morunata
