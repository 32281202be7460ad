// Loads or saves a history file through the core, for the end-to-end figures
// of bench/run-history.sh. Prints the number of entries and nothing else.
//   history_tool load <file>
//   history_tool save <in> <out>
//   history_tool held <file>   prints the bytes the loaded list keeps resident
#include "app/history_file.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

namespace {

// Resident bytes of this process, from the kernel's own count.
long long ResidentBytes()
{
    long long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * 4096;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (!(((command == "load" || command == "held") && argc == 3) || (command == "save" && argc == 4))) {
        std::fprintf(stderr, "usage: history_tool load <file> | held <file> | save <in> <out>\n");
        return 2;
    }
    try {
        const long long before = ResidentBytes();
        morunata::ClipList clips;
        morunata::LoadClipsFromFile(argv[2], clips);
        if (command == "held") {
            // What stays once the read buffer is gone: the list itself.
            std::printf("%lld\n", ResidentBytes() - before);
            return 0;
        }
        if (command == "save")
            morunata::SaveClipsToFile(argv[3], clips);
        std::printf("%zu\n", clips.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "history_tool: %s\n", e.what());
        return 1;
    }
    return 0;
}
