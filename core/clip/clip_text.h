// What every clipboard adapter agrees on about the text it reads.
#pragma once

#include <cstddef>
#include <string>

namespace morunata {

// The most one read of the clipboard takes in. A copy above it is not
// recorded, and the user is told.
constexpr std::size_t kMaxClipboardBytes = std::size_t { 256 } << 20;

// ISO 8859-1 bytes (the X11 STRING type and Latin-1 text offers) as UTF-8.
std::string Latin1ToUtf8(const std::string& latin1);

} // namespace morunata
