/*
 * Derives the per-user folder from the environment and creates it on request; the path comes back
 * ending in a slash, so a file name can be appended directly.
 */
#include "program_folder.h"

#include <cstdlib>
#include <filesystem>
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
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder), ec);
    // create_directories also returns false for a folder that already exists, so the answer is
    // what stands on disk now.
    return std::filesystem::is_directory(std::filesystem::path(folder), ec);
}
