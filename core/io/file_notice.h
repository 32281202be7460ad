// The file code's way to the notice that SetFileNotice sets.
#pragma once

#include <string>

namespace morunata {

void NoteFileTrouble(const std::string& what);

} // namespace morunata
