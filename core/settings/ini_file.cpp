#include "settings/ini_file.h"

#include "app/error.h"
#include "io/whole_file.h"

#include <algorithm>
#include <cstdint>
#include <utility>

// Byte strings in and out, no code page conversion and no Win32 headers. The
// template bodies come with the header (Debian's copy keeps them behind
// SI_IMPLEMENTATION for its shared library), so a cross build needs no library.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace morunata {

namespace {

// The profile read fills a buffer of 2048 characters, the last one a NUL.
constexpr std::size_t kMaxValueLength = 2047;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool HasLineBreakOrNul(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Names that read back as themselves: one line, no outer blanks, and nothing
// that the reader would take for the end of a name, a comment or a section.
bool IsStorableSection(const std::string& name)
{
    return !name.empty() && !HasLineBreakOrNul(name) && name.find(']') == std::string::npos && !IsBlank(name.front())
        && !IsBlank(name.back());
}

bool IsStorableKey(const std::string& name)
{
    return !name.empty() && !HasLineBreakOrNul(name) && name.find('=') == std::string::npos && name.front() != '['
        && name.front() != ';' && name.front() != '#' && !IsBlank(name.front()) && !IsBlank(name.back());
}

bool IsQuoted(const std::string& text)
{
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// The reader drops blanks around a value and one pair of quotes around it, as
// the Win32 profile functions do; a value that would lose either is written
// inside quotes, so that it reads back unchanged.
std::string Quoted(const std::string& value)
{
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value)))
        return '"' + value + '"';
    return value;
}

std::string Unquoted(std::string value)
{
    if (IsQuoted(value))
        return value.substr(1, value.size() - 2);
    return value;
}

class Document {
public:
    Document()
    {
        FIni.SetSpaces(false);
        FIni.SetQuotes(false);
    }
    bool Parse(const std::string& text) { return FIni.LoadData(text.data(), text.size()) >= 0; }
    const char* Find(const std::string& section, const std::string& key) const
    {
        return FIni.GetValue(section.c_str(), key.c_str(), nullptr);
    }
    bool Set(const std::string& section, const std::string& key, const std::string& value)
    {
        return FIni.SetValue(section.c_str(), key.c_str(), value.c_str()) >= 0;
    }
    bool Text(std::string& text) const
    {
        if (FIni.Save(text) < 0)
            return false;
        // The library puts two blank lines between sections; one reads better.
        // Each run of line ends loses all but two, in one pass over the
        // text: a large file would take long with an erase for each run.
        const std::string newline = SI_NEWLINE_A;
        const std::string three = newline + newline + newline;
        std::size_t kept = 0; // what stays, moved to the front
        const auto keep = [&text, &kept](std::size_t begin, std::size_t end) {
            std::copy(text.begin() + begin, text.begin() + end, text.begin() + kept);
            kept += end - begin;
        };
        std::size_t from = 0;
        for (std::size_t at = text.find(three); at != std::string::npos; at = text.find(three, at + newline.size())) {
            keep(from, at);
            from = at + newline.size();
        }
        keep(from, text.size());
        text.resize(kept);
        return true;
    }

private:
    CSimpleIniA FIni;
};

// The file's contents; false when it is missing or cannot be read or parsed.
bool ReadDocument(const std::string& path, Document& doc)
{
    std::string text;
    return ReadWholeFile(path, text) == ReadResult::Ok && doc.Parse(text);
}

std::string ValueOf(const char* stored)
{
    std::string value = Unquoted(stored);
    if (value.size() > kMaxValueLength)
        value.resize(kMaxValueLength);
    return value;
}

} // namespace

struct TIniFile::Pending {
    Document doc;
    std::string unreadable; // why the file could not be read, if it could not
    bool changed = false;
    int depth = 1; // updates inside an update write with the outer one
};

struct TIniFile::Reading {
    std::unique_ptr<Document> doc; // none until the first read, and after a write
    bool readable = false;
    int depth = 1;
};

TIniFile::TIniFile(std::string path)
    : FPath(std::move(path))
{
}

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    // What a write refuses is never in the file; a NUL would cut the name
    // to one that may be.
    if (!IsStorableSection(section) || !IsStorableKey(key))
        return def;
    const char* stored = nullptr;
    Document once;
    if (FPending) {
        stored = FPending->unreadable.empty() ? FPending->doc.Find(section, key) : nullptr;
    } else if (FReading) {
        if (!FReading->doc) {
            FReading->doc = std::make_unique<Document>();
            FReading->readable = ReadDocument(FPath, *FReading->doc);
        }
        stored = FReading->readable ? FReading->doc->Find(section, key) : nullptr;
    } else {
        stored = ReadDocument(FPath, once) ? once.Find(section, key) : nullptr;
    }
    return stored ? ValueOf(stored) : def;
}

void TIniFile::BeginReading()
{
    if (FReading)
        ++FReading->depth;
    else
        FReading = std::make_unique<Reading>();
}

void TIniFile::EndReading()
{
    if (FReading && --FReading->depth == 0)
        FReading.reset();
}

TIniReading::TIniReading(TIniFile* ini)
    : FIni(ini)
{
    if (FIni)
        FIni->BeginReading();
}

TIniReading::~TIniReading()
{
    if (FIni)
        FIni->EndReading();
}

void TIniFile::BeginUpdate()
{
    if (FPending) {
        ++FPending->depth;
        return;
    }
    FPending = std::make_unique<Pending>();
    // An existing file that cannot be read is never overwritten: its other
    // sections would be lost.
    std::string text;
    std::string reason;
    if (ReadWholeFile(FPath, text, &reason) == ReadResult::Failed)
        FPending->unreadable = reason;
    else if (!FPending->doc.Parse(text))
        FPending->unreadable = "unreadable settings";
}

void TIniFile::CancelUpdate()
{
    if (FPending && --FPending->depth == 0)
        FPending.reset();
}

void TIniFile::UpdateFile()
{
    if (!FPending || --FPending->depth > 0)
        return;
    const std::unique_ptr<Pending> pending = std::move(FPending);
    if (!pending->changed)
        return;
    std::string text;
    std::string reason = "unwritable settings";
    if (!pending->doc.Text(text) || WriteWholeFile(FPath, text, &reason) != WriteResult::Ok)
        throw Error(FPath + " に書き込めません: " + reason);
    if (FReading)
        FReading->doc.reset();
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // A line-based file cannot hold a line break; refusing keeps the rest of
    // the file from being taken for other keys.
    if (!IsStorableSection(section) || !IsStorableKey(key) || HasLineBreakOrNul(value))
        throw Error(FPath + " に書き込めません");
    if (!FPending) {
        BeginUpdate();
        try {
            WriteString(section, key, value);
            UpdateFile();
        } catch (...) {
            CancelUpdate();
            throw;
        }
        return;
    }
    if (!FPending->unreadable.empty())
        throw Error(FPath + " に書き込めません: " + FPending->unreadable);
    if (!FPending->doc.Set(section, key, Quoted(value)))
        throw Error(FPath + " に書き込めません");
    FPending->changed = true;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    return StrToIntDef(ReadString(section, key, ""), def);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

int StrToIntDef(const std::string& text, int def)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;

    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        if (i == n)
            return def;
        std::uint32_t pattern = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0)
                return def;
            if (significant > 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return def;
            pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
        }
        return static_cast<int>(static_cast<std::int32_t>(pattern));
    }

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n)
        return def;
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return def;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit)
            return def;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

} // namespace morunata
