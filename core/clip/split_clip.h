// SPLIT: an entry cut into the pieces a form or a sheet takes one at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morunata {

// One piece per line (ended by CR LF, LF or CR), and a line that holds tabs
// gives one piece per cell: a block copied from a sheet becomes its cells in
// reading order. Empty lines and cells are pieces of their own; a line end
// at the very end makes none. A text with neither gives itself.
std::vector<std::string> SplitClip(std::string_view text);

} // namespace morunata
