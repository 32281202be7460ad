// The executable's path: its folder (UTF-8, with the trailing delimiter),
// which is the program folder, and its file name.
#pragma once

#include <string>

namespace morunata::win {

std::string ExeFolder(); // up to and including the last '\' or ':'
std::wstring ExeFileNameWide(); // the name with its extension, no folder
std::string ExtractFilePath(const std::string& path);

} // namespace morunata::win
