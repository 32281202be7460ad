// Loads or saves a history file through the core, for the end-to-end figures
// of bench/run-history.sh. Prints the number of entries and nothing else.
//   history_tool load <file>
//   history_tool save <in> <out>
#include "app/history_file.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (!((command == "load" && argc == 3) || (command == "save" && argc == 4))) {
        std::fprintf(stderr, "usage: history_tool load <file> | save <in> <out>\n");
        return 2;
    }
    try {
        morunata::ClipList clips;
        morunata::LoadClipsFromFile(argv[2], clips);
        if (command == "save")
            morunata::SaveClipsToFile(argv[3], clips);
        std::printf("%zu\n", clips.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "history_tool: %s\n", e.what());
        return 1;
    }
    return 0;
}
