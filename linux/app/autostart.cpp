#include "app/autostart.h"

#include "app/error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string ConfigHome()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path.
    if (config && *config == '/')
        return config;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

bool ValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1
            : (lead >> 5) == 0x6       ? 2
            : (lead >> 4) == 0xE       ? 3
            : (lead >> 3) == 0x1E      ? 4
                                       : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        }
        i += length;
    }
    return true;
}

// The program as the running binary names itself, whatever path started it.
std::string RunningBinary()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

// An entry the user (or their desktop's settings) switched off stays there
// with Hidden=true: that is off, too.
bool EntryIsOn(const std::string& path)
{
    std::ifstream entry(path);
    if (!entry)
        return false;
    std::string line;
    while (std::getline(entry, line)) {
        if (line == "Hidden=true")
            return false;
    }
    return true;
}

bool WriteEntry(const std::string& path, const std::string& text, std::string* error)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(folder, ec);
    // Written aside, then put in place: the desktop never reads half an entry.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        *error = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(fd, 0644) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
            done += static_cast<std::size_t>(written);
    }
    ok = ok && ::fsync(fd) == 0;
    const int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    *error = path + ": " + std::strerror(ok ? errno : saved);
    ::unlink(temporary.c_str());
    return false;
}

// Where versions before the program had an application id wrote the entry.
std::string OldEntryPath()
{
    return ConfigHome() + "/autostart/morunata.desktop";
}

bool Remove(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::remove(path, ec) || !ec)
        return true;
    std::fprintf(stderr, "morunata: cannot remove %s: %s\n", path.c_str(), ec.message().c_str());
    return false;
}

} // namespace

std::string AutostartEntryPath()
{
    return ConfigHome() + "/autostart/" MORUNATA_APP_ID ".desktop";
}

std::optional<std::string> DesktopExecValue(const std::string& program)
{
    if (!ValidUtf8(program))
        return std::nullopt;
    // Quoted as one argument, with the four characters that stay special
    // inside quotes escaped. A "%" would have to be written "%%", which
    // GLib's launchers do not undo before they look for the program, so the
    // entry would start nothing on GNOME.
    std::string argument = "\"";
    for (char c : program) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '%')
            return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            argument += '\\';
        argument += c;
    }
    argument += '"';
    // The value is itself a string of the entry, where a backslash is escaped
    // once more.
    std::string value;
    for (char c : argument) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

int RunAutostart(morunata::AutostartChange change)
{
    const std::string path = AutostartEntryPath();
    // An entry an older version wrote under the old name starts the program
    // as well; it counts as on, and is replaced or removed with this one.
    const std::string old = OldEntryPath() == path ? std::string() : OldEntryPath();
    switch (change) {
    case morunata::AutostartChange::Query:
        if (EntryIsOn(path))
            std::printf("autostart: on (%s)\n", path.c_str());
        else if (!old.empty() && EntryIsOn(old))
            std::printf("autostart: on (%s)\n", old.c_str());
        else
            std::printf("autostart: off\n");
        return morunata::kExitDone;
    case morunata::AutostartChange::Off: {
        const bool removed = Remove(path);
        if (!(old.empty() || Remove(old)) || !removed)
            return morunata::kExitFailed;
        std::printf("autostart: off\n");
        return morunata::kExitDone;
    }
    case morunata::AutostartChange::On:
        break;
    }
    const std::string program = RunningBinary();
    const std::optional<std::string> exec = program.empty() ? std::nullopt : DesktopExecValue(program);
    if (!exec) {
        std::fprintf(stderr, "morunata: the program's path cannot go into an autostart entry: %s\n",
            program.empty() ? "(unknown)" : program.c_str());
        return morunata::kExitFailed;
    }
    std::ostringstream entry;
    entry << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=" << morunata::kApplicationTitle << "\n"
          << "Comment=Records clipboard text and plays it back one entry per paste\n"
          << "Exec=" << *exec << "\n"
          << "Icon=morunata\n"
          << "Terminal=false\n"
          << "X-GNOME-Autostart-enabled=true\n";
    std::string error;
    if (!WriteEntry(path, entry.str(), &error)) {
        std::fprintf(stderr, "morunata: cannot write %s\n", error.c_str());
        return morunata::kExitFailed;
    }
    if (!old.empty() && !Remove(old))
        return morunata::kExitFailed;
    std::printf("autostart: on (%s)\n", path.c_str());
    return morunata::kExitDone;
}
