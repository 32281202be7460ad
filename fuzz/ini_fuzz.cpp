// The settings file on arbitrary file contents: reading never fails, a value
// that is written reads back unchanged (cut to 2047 bytes), and a write keeps
// every other key's value. Also the integer rules on arbitrary text.
#include "app/error.h"
#include "settings/ini_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <unistd.h>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

const std::string& ScratchFile()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir ? dir : "/tmp") + "/morunata-ini-fuzz-" + std::to_string(getpid()) + ".ini";
    }();
    return path;
}

struct Name {
    std::string section, key;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);

    // Integers written by the program read back as themselves.
    const int number = input.ConsumeIntegral<int>();
    Check(morunata::StrToIntDef(std::to_string(number), ~number) == number);
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(number));
    Check(morunata::StrToIntDef(hex, ~number) == number);
    morunata::StrToIntDef(input.ConsumeRandomLengthString(32), 0);

    Name probes[3];
    for (Name& probe : probes)
        probe = { input.ConsumeRandomLengthString(12), input.ConsumeRandomLengthString(12) };
    const Name target = { input.ConsumeRandomLengthString(12), input.ConsumeRandomLengthString(12) };
    const std::string value = input.ConsumeRandomLengthString(3000);
    const std::string contents = input.ConsumeRemainingBytesAsString();

    std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc) << contents;
    morunata::TIniFile ini(ScratchFile());

    const std::string missing = "\x01missing";
    std::string before[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = ini.ReadString(probes[i].section, probes[i].key, missing);
        Check(before[i] == missing || before[i].size() <= 2047);
        ini.ReadInteger(probes[i].section, probes[i].key, 0);
    }

    try {
        ini.WriteString(target.section, target.key, value);
    } catch (const morunata::Error&) {
        return 0; // a name or value that the file cannot hold: refused
    }
    Check(ini.ReadString(target.section, target.key, missing) == value.substr(0, 2047));
    // Other keys keep their values. (Names match regardless of ASCII case.)
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    for (int i = 0; i < 3; ++i) {
        if (lower(probes[i].section) == lower(target.section) && lower(probes[i].key) == lower(target.key))
            continue;
        Check(ini.ReadString(probes[i].section, probes[i].key, missing) == before[i]);
    }
    return 0;
}
