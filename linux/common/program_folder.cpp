#include "common/program_folder.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string WithDelimiter(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::string LinuxProgramFolder()
{
    std::string home = Env("MORUNATA_HOME");
    if (!home.empty())
        return WithDelimiter(home);
    std::string config = Env("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path.
    if (config.empty() || config.front() != '/')
        config = Env("HOME") + "/.config";
    return WithDelimiter(config) + "morunata/";
}

bool MakeProgramFolder(const std::string& folder)
{
    // Folders made here are the user's alone: the files in them hold what
    // was copied. A folder that is there already keeps its mode.
    std::error_code ec;
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    std::filesystem::path made;
    for (const std::filesystem::path& part : path) {
        made /= part;
        if (!part.empty() && !std::filesystem::exists(made, ec))
            ::mkdir(made.c_str(), 0700);
    }
    return std::filesystem::is_directory(std::filesystem::path(folder), ec);
}
