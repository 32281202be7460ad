// The settings file: an INI text file whose section and key names match
// regardless of letter case. Each write goes to the file at once; a new
// section is added at the end of the file and a new key at the end of its
// section, an existing key is replaced where it stands.
#pragma once

#include <string>

namespace morunata {

class TIniFile {
public:
    // Remembers the path; reads and creates nothing.
    explicit TIniFile(std::string path);
    const std::string& FileName() const { return FPath; }

    // The stored value text, cut to its first 2047 characters; the default
    // when the file, the section or the key is missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Throws Error("<path> に書き込めません") when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    void WriteInteger(const std::string& section, const std::string& key, int value);
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // Writes out anything not yet on disk.
    void UpdateFile();

private:
    std::string FPath;
};

// The integer reading rules of the settings file: decimal with an optional
// sign, or hexadecimal after "$", "x", "X", "0x" or "0X" taken as a 32-bit
// pattern; anything else gives def.
int StrToIntDef(const std::string& text, int def);

} // namespace morunata
