// The system's open and save dialogs, on UTF-8 paths.
#pragma once

#include <optional>
#include <string>
#include <windows.h>

namespace morunata::win {

enum class FileDialog { Open, Save };

// Shows the dialog proposing fileName. The confirmed path, or nothing on
// cancel; flags (OFN_*) come back as the dialog left them.
std::optional<std::string> RunFileDialog(FileDialog kind, HWND owner, const std::string& fileName, DWORD& flags);

} // namespace morunata::win
